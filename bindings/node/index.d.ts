// Types of the orlixcallbook package: every name index.js exports.

export declare const ORLIXCALLBOOK_VERSION_MAJOR: 1;
export declare const ORLIXCALLBOOK_VERSION_MINOR: 0;
export declare const ORLIXCALLBOOK_VERSION_PATCH: 0;
export declare const ORLIXCALLBOOK_VERSION: string;

/** Results of LookupCall. On every result but LookupFound the buffer is left as it was. */
export declare const LookupFound: 0;
export declare const LookupNotFound: 1;
export declare const LookupNoContext: 2;
export declare const LookupBufferTooSmall: 3;

/** The byte that opens every field of a record, and the field codes. */
export declare const CallbookFieldSeparator: 0x01;
export declare const CallbookFieldCallsign: 0x02;
export declare const CallbookFieldGivenName: 0x03;
export declare const CallbookFieldFamilyName: 0x04;
export declare const CallbookFieldInitial: 0x05;
export declare const CallbookFieldUnassigned06: 0x06;
export declare const CallbookFieldDate: 0x07;
export declare const CallbookFieldStreet: 0x08;
export declare const CallbookFieldCity: 0x09;
export declare const CallbookFieldPostalCode: 0x0a;
export declare const CallbookFieldUnassigned0B: 0x0b;
export declare const CallbookFieldUnassigned0C: 0x0c;
export declare const CallbookFieldLatitude: 0x0d;
export declare const CallbookFieldLongitude: 0x0e;
export declare const CallbookFieldGridLocator: 0x0f;
export declare const CallbookFieldPostalAddress: 0x10;
export declare const CallbookFieldEmail: 0x11;
export declare const CallbookFieldWebPage: 0x12;
export declare const CallbookFieldUnassigned13: 0x13;
export declare const CallbookFieldUnassigned14: 0x14;
export declare const CallbookFieldRemarks: 0xff;

/** One field of a record: its code and its text's bytes, as stored. */
export interface RecordField {
    code: number;
    text: Buffer;
}

export interface LookupOptions {
    /** The context passed on (default: 'orlixcallbook'); must not be empty to be found. */
    context?: string;
    /** The size of the buffer offered (default: 4096). */
    bufferSize?: number;
}

/** A NUL-terminated string for the raw call: a string, or a Buffer that ends in a NUL. */
export type CString = string | Buffer | null;

/** A lookup that found no record; `result` is what LookupCall answered. */
export declare class LookupFailed extends Error {
    constructor(call: string, result: number);
    call: string;
    result: number;
}

/** A loaded module. */
export interface Callbook {
    /** The file the module was loaded from. */
    path: string;
    /** The raw call; throws RangeError when bufferSize exceeds the buffer's length. */
    LookupCall(context: CString, call: CString, buffer: Buffer | null, bufferSize: number): number;
    /** The fields of `call` in record order; throws LookupFailed when none is found. */
    lookup(call: string, options?: LookupOptions): RecordField[];
}

/** Loads the module at `file` (default: the one this package carries for the platform). */
export declare function load(file?: string): Callbook;
/** The module this package carries for the running platform. */
export declare function bundledLibrary(): string;
/** The fields of a record up to its NUL. */
export declare function splitRecord(buffer: Buffer): RecordField[];
/** The raw call through the module this package carries. */
export declare function LookupCall(context: CString, call: CString, buffer: Buffer | null, bufferSize: number): number;
/** lookup() through the module this package carries. */
export declare function lookup(call: string, options?: LookupOptions): RecordField[];
