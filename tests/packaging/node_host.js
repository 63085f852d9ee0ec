// A Node.js host of the orlixcallbook npm package, installed from its tarball: the raw
// call (the record byte for byte against the expected file, the four results, 235 bytes
// accepted and 234 refused, the buffer untouched on every failure) and lookup().
//   node node_host.js EXPECTED-RECORD-FILE
'use strict';
const fs = require('fs');
const callbook = require('orlixcallbook');

let failures = 0;
function expect(ok, what) {
    if (!ok) {
        console.error('FAILED:', what);
        ++failures;
    }
}

const expected = fs.readFileSync(process.argv[2]);
expect(expected.length === 234, 'the expected record is 234 bytes with its NUL');
expect(callbook.bundledLibrary().includes('node_modules'), 'the module is the one the package carries');

let buffer = Buffer.alloc(300, 'Z');
expect(callbook.LookupCall('node', 'QZ7KVM', buffer, 235) === callbook.LookupFound, 'QZ7KVM with 235 bytes is found');
expect(buffer.subarray(0, 234).equals(expected), 'the record is the expected bytes');
expect(buffer.subarray(234).equals(Buffer.alloc(66, 'Z')), 'nothing is written past the record and its NUL');

buffer = Buffer.alloc(300, 'Z');
const cases = [
    ['node', 'QZ7KVM', 234, callbook.LookupBufferTooSmall, '234 bytes are too small'],
    ['node', 'qz7kvm', 300, callbook.LookupNotFound, 'qz7kvm is not found'],
    ['node', 'QZ7KVM ', 300, callbook.LookupNotFound, 'a trailing blank is not found'],
    ['', 'QZ7KVM', 300, callbook.LookupNoContext, 'an empty context is refused'],
    ['', 'N0CALL', 0, callbook.LookupNoContext, 'the context is tested first'],
    ['node', 'N0CALL', 0, callbook.LookupNotFound, 'the callsign is tested before the size'],
];
for (const [context, call, size, result, what] of cases)
    expect(callbook.LookupCall(context, call, buffer, size) === result, what);
expect(buffer.equals(Buffer.alloc(300, 'Z')), 'failed lookups leave the buffer untouched');

const fields = callbook.lookup('QZ7KVM');
expect(fields.length === 20, 'lookup gives 20 fields');
expect(fields[0].code === callbook.CallbookFieldCallsign && fields[0].text.toString() === 'QZ7KVM', 'the first field is the callsign');
expect(fields[13].code === callbook.CallbookFieldGridLocator && fields[13].text.toString() === 'KO31WG', 'the grid locator');
expect(fields[19].code === callbook.CallbookFieldRemarks, 'the last field is the remarks');
for (const [call, options, result] of [['N0CALL', {}, 1], ['QZ7KVM', { context: '' }, 2], ['QZ7KVM', { bufferSize: 234 }, 3]]) {
    try {
        callbook.lookup(call, options);
        expect(false, `lookup of ${call} raises`);
    } catch (error) {
        expect(error instanceof callbook.LookupFailed && error.result === result, `lookup of ${call} carries result ${result}`);
    }
}
if (failures) process.exit(1);
console.log('Node host: all checks passed');
