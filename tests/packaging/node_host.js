// A Node.js host of the orlixcallbook npm package, installed from its tarball: the raw
// call through every case of the lookup table (the answer, the record byte for byte
// against the expected file and nothing past it, the buffer untouched on every failure),
// a bufferSize larger than the buffer refused before the call, and lookup().
//   node node_host.js EXPECTED-RECORD-FILE CASES-FILE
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

// Each row: name, context, call (hex bytes, '-' for a null pointer), bufferSize, the
// expected answer, and the buffer's capacity ('null' for a null buffer).
function readCases(file) {
    const text = (field) => (field === '-' ? null : Buffer.concat([Buffer.from(field, 'hex'), Buffer.alloc(1)]));
    return fs.readFileSync(file, 'ascii').split('\n').filter((line) => line !== '').map((line) => {
        const [name, context, call, size, result, buffer] = line.split('\t');
        return { name, context: text(context), call: text(call), size: Number(size), result: Number(result),
                 capacity: buffer === 'null' ? null : Number(buffer) };
    });
}

const expected = fs.readFileSync(process.argv[2]);
const cases = readCases(process.argv[3]);
expect(expected.length === 234, 'the expected record is 234 bytes with its NUL');
expect(cases.length > 0, 'the cases file holds cases');
expect(callbook.bundledLibrary().includes('node_modules'), 'the module is the one the package carries');

for (const { name, context, call, size, result, capacity } of cases) {
    const buffer = capacity === null ? null : Buffer.alloc(capacity, 'Z');
    const answer = callbook.LookupCall(context, call, buffer, size);
    expect(answer === result, `${name}: answered ${answer}, expected ${result}`);
    if (buffer === null) continue;
    if (result === callbook.LookupFound) {
        expect(buffer.subarray(0, 234).equals(expected), `${name}: the record is the expected bytes`);
        expect(buffer.subarray(234).equals(Buffer.alloc(capacity - 234, 'Z')), `${name}: nothing written past the record`);
    } else {
        expect(buffer.equals(Buffer.alloc(capacity, 'Z')), `${name}: the buffer is untouched`);
    }
}

// A size the buffer does not have is refused before the module could write past it.
try {
    callbook.LookupCall('node', 'QZ7KVM', Buffer.alloc(10), 100000);
    expect(false, 'bufferSize 100000 with a 10-byte buffer is refused');
} catch (error) {
    expect(error instanceof RangeError, 'a bufferSize past the buffer throws RangeError');
}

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
console.log(`Node host: ${cases.length} cases, all checks passed`);
