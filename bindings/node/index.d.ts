// Types of the orlixcallbook package.
export declare const ORLIXCALLBOOK_VERSION: string;
export declare const LookupFound: 0;
export declare const LookupNotFound: 1;
export declare const LookupNoContext: 2;
export declare const LookupBufferTooSmall: 3;
export declare const CallbookFieldSeparator: number;
export declare const CallbookFieldCallsign: number;
export declare const CallbookFieldGridLocator: number;
export declare const CallbookFieldRemarks: number;

export interface RecordField {
    code: number;
    text: Buffer;
}

export interface LookupOptions {
    context?: string;
    bufferSize?: number;
}

export declare class LookupFailed extends Error {
    call: string;
    result: number;
}

export interface Callbook {
    path: string;
    LookupCall(context: string | null, call: string | null, buffer: Buffer | null, bufferSize: number): number;
    lookup(call: string, options?: LookupOptions): RecordField[];
}

export declare function load(file?: string): Callbook;
export declare function bundledLibrary(): string;
export declare function splitRecord(buffer: Buffer): RecordField[];
export declare function LookupCall(context: string | null, call: string | null, buffer: Buffer | null, bufferSize: number): number;
export declare function lookup(call: string, options?: LookupOptions): RecordField[];
