// Node.js binding of the OrlixCallBook callbook provider module, through koffi.
//
//   const callbook = require('orlixcallbook');
//   for (const { code, text } of callbook.lookup('QZ7KVM')) console.log(code, text.toString('latin1'));
//
// The package carries the module for linux-x64, win32-ia32 and win32-x64 in lib/ and
// picks the one of process.platform and process.arch; load(path) takes another. The raw
// call, LookupCall(context, call, buffer, bufferSize), passes strings and a Buffer
// straight through (cdecl, spelt out for 32-bit Windows); lookup(call) returns the fields
// or throws LookupFailed with the result. Texts are 8-bit bytes, handed over as Buffers.
// Every constant carries the name and value it has in OrlixCallBook.h.
'use strict';
const path = require('path');
const koffi = require('koffi');

exports.ORLIXCALLBOOK_VERSION_MAJOR = 1;
exports.ORLIXCALLBOOK_VERSION_MINOR = 0;
exports.ORLIXCALLBOOK_VERSION_PATCH = 0;
exports.ORLIXCALLBOOK_VERSION = '1.0.0';

// Results of LookupCall. On every result but LookupFound the buffer is left as it was.
exports.LookupFound = 0;
exports.LookupNotFound = 1;
exports.LookupNoContext = 2;
exports.LookupBufferTooSmall = 3;

// The byte that opens every field of a record, and the field codes.
exports.CallbookFieldSeparator = 0x01;
exports.CallbookFieldCallsign = 0x02;
exports.CallbookFieldGivenName = 0x03;
exports.CallbookFieldFamilyName = 0x04;
exports.CallbookFieldInitial = 0x05;
exports.CallbookFieldUnassigned06 = 0x06;
exports.CallbookFieldDate = 0x07;
exports.CallbookFieldStreet = 0x08;
exports.CallbookFieldCity = 0x09;
exports.CallbookFieldPostalCode = 0x0A;
exports.CallbookFieldUnassigned0B = 0x0B;
exports.CallbookFieldUnassigned0C = 0x0C;
exports.CallbookFieldLatitude = 0x0D;
exports.CallbookFieldLongitude = 0x0E;
exports.CallbookFieldGridLocator = 0x0F;
exports.CallbookFieldPostalAddress = 0x10;
exports.CallbookFieldEmail = 0x11;
exports.CallbookFieldWebPage = 0x12;
exports.CallbookFieldUnassigned13 = 0x13;
exports.CallbookFieldUnassigned14 = 0x14;
exports.CallbookFieldRemarks = 0xFF;

const REASONS = {
    1: 'not found in the callbook',
    2: 'the context is empty',
    3: 'the buffer is too small for the record',
};

/** A lookup that found no record; `result` is what LookupCall answered. */
class LookupFailed extends Error {
    constructor(call, result) {
        super(`${call}: ${REASONS[result] || 'unexpected answer'} (result ${result})`);
        this.name = 'LookupFailed';
        this.call = call;
        this.result = result;
    }
}
exports.LookupFailed = LookupFailed;

/** The module this package carries for the running platform. */
function bundledLibrary() {
    const name = process.platform === 'win32' ? 'OrlixCallBook.dll' : 'libOrlixCallBook.so.1';
    return path.join(__dirname, 'lib', `${process.platform}-${process.arch}`, name);
}
exports.bundledLibrary = bundledLibrary;

/** The fields of a record up to its NUL: the byte after every 0x01 is a code, whatever
    its value, and the text runs to the next 0x01. */
function splitRecord(buffer) {
    const end = buffer.indexOf(0);
    const record = end < 0 ? buffer : buffer.subarray(0, end);
    const fields = [];
    let at = record.indexOf(exports.CallbookFieldSeparator);
    while (at >= 0 && at + 1 < record.length) {
        const next = record.indexOf(exports.CallbookFieldSeparator, at + 2);
        fields.push({ code: record[at + 1], text: Buffer.from(record.subarray(at + 2, next < 0 ? record.length : next)) });
        at = next;
    }
    return fields;
}
exports.splitRecord = splitRecord;

/** Loads the module at `file` (default: the one this package carries). */
function load(file) {
    const library = koffi.load(file || bundledLibrary());
    const raw = library.func(
        'int __cdecl LookupCall(const char *context, const char *call, void *buffer, int bufferSize)');
    return {
        path: file || bundledLibrary(),
        /** The raw call: strings (or null) and a Buffer (or null) of at least bufferSize
            bytes; a larger bufferSize throws RangeError before the call, since the module
            would write past the buffer. */
        LookupCall(context, call, buffer, bufferSize) {
            if (buffer !== null && buffer !== undefined && bufferSize > buffer.byteLength)
                throw new RangeError(`bufferSize ${bufferSize} exceeds the buffer's ${buffer.byteLength} bytes`);
            return raw(context, call, buffer, bufferSize);
        },
        /** The fields of `call` as { code, text } in record order; throws LookupFailed. */
        lookup(call, { context = 'orlixcallbook', bufferSize = 4096 } = {}) {
            for (const text of [call, context]) {
                if (typeof text !== 'string' || text.includes('\0')) throw new TypeError('a string without NUL is needed');
            }
            const buffer = Buffer.alloc(Math.max(bufferSize, 1));
            const result = raw(context, call, buffer, bufferSize);
            if (result !== exports.LookupFound) throw new LookupFailed(call, result);
            return splitRecord(buffer);
        },
    };
}
exports.load = load;

let bundled = null;
function defaultModule() {
    if (bundled === null) bundled = load();
    return bundled;
}
exports.LookupCall = (context, call, buffer, bufferSize) => defaultModule().LookupCall(context, call, buffer, bufferSize);
exports.lookup = (call, options) => defaultModule().lookup(call, options);
