// A host in Node.js without the orlixcallbook package: loads the module with koffi alone
// (npm install koffi), binds LookupCall and prints each field's code and text.
//   node koffi.js [MODULE] [CALLSIGN]
'use strict';
const koffi = require('koffi');

const path = process.argv[2] ||
    (process.platform === 'win32' ? 'OrlixCallBook.dll' : 'libOrlixCallBook.so.1');
const call = process.argv[3] || 'QZ7KVM';
// cdecl, spelt out for 32-bit Windows, where it is not the only convention.
const LookupCall = koffi.load(path).func(
    'int __cdecl LookupCall(const char *context, const char *call, void *buffer, int bufferSize)');

const buffer = Buffer.alloc(4096);
const result = LookupCall('node-host', call, buffer, buffer.length);
if (result !== 0) {
    console.error(`${call}: lookup result ${result}`);
    process.exit(result);
}
// Every field is 0x01, a code byte, then text up to the next 0x01 or the NUL.
const record = buffer.subarray(0, buffer.indexOf(0));
let at = record.indexOf(1);
while (at >= 0 && at + 1 < record.length) {
    const next = record.indexOf(1, at + 2);
    const text = record.subarray(at + 2, next < 0 ? record.length : next);
    console.log(`0x${record[at + 1].toString(16).toUpperCase().padStart(2, '0')} ${text.toString('latin1')}`);
    at = next;
}
