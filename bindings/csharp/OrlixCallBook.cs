// OrlixCallBook.cs -- declarations of the OrlixCallBook callbook provider module for .NET
// and Mono hosts.
//
// NativeMethods.LookupCall is the raw call: bytes in and out, with the cdecl convention
// spelled out (the x86 default for imports is stdcall, which corrupts the stack against
// this export). Callbook.Lookup is a small helper over it. Texts are 8-bit bytes passed
// through as stored; no code page is implied. Every constant carries the name and value
// it has in OrlixCallBook.h.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace OrlixCallBook
{
    /// <summary>Results of LookupCall. On every result but LookupFound the buffer is left as it was.</summary>
    public enum LookupResult
    {
        LookupFound = 0,
        LookupNotFound = 1,
        LookupNoContext = 2,
        LookupBufferTooSmall = 3,
    }

    /// <summary>Field codes of a callbook record, in the order the fields are written.</summary>
    public enum CallbookField : byte
    {
        CallbookFieldCallsign = 0x02,
        CallbookFieldGivenName = 0x03,
        CallbookFieldFamilyName = 0x04,
        CallbookFieldInitial = 0x05,
        CallbookFieldUnassigned06 = 0x06,
        CallbookFieldDate = 0x07,
        CallbookFieldStreet = 0x08,
        CallbookFieldCity = 0x09,
        CallbookFieldPostalCode = 0x0A,
        CallbookFieldUnassigned0B = 0x0B,
        CallbookFieldUnassigned0C = 0x0C,
        CallbookFieldLatitude = 0x0D,
        CallbookFieldLongitude = 0x0E,
        CallbookFieldGridLocator = 0x0F,
        CallbookFieldPostalAddress = 0x10,
        CallbookFieldEmail = 0x11,
        CallbookFieldWebPage = 0x12,
        CallbookFieldUnassigned13 = 0x13,
        CallbookFieldUnassigned14 = 0x14,
        CallbookFieldRemarks = 0xFF,
    }

    public static class NativeMethods
    {
#if NETCOREAPP3_0_OR_GREATER
        // .NET Core 3 and later look for libOrlixCallBook.so, the development link; a
        // runtime-only install has libOrlixCallBook.so.1 alone, which this tries next.
        // (Mono reads the config named after the assembly, OrlixCallBook.Net.dll.config.)
        static NativeMethods()
        {
            try
            {
                NativeLibrary.SetDllImportResolver(typeof(NativeMethods).Assembly, (name, assembly, path) =>
                {
                    IntPtr handle;
                    if (name != Library) return IntPtr.Zero;
                    if (NativeLibrary.TryLoad(name, assembly, path, out handle)) return handle;
                    if (!RuntimeInformation.IsOSPlatform(OSPlatform.Windows) &&
                        NativeLibrary.TryLoad("libOrlixCallBook.so.1", assembly, path, out handle))
                        return handle;
                    return IntPtr.Zero;
                });
            }
            catch (InvalidOperationException)
            {
                // The host has set a resolver of its own for this assembly.
            }
        }
#endif

        /// <summary>The module's name: OrlixCallBook.dll on Windows, libOrlixCallBook.so elsewhere.</summary>
        public const string Library = "OrlixCallBook";

        /// <summary>The byte that opens every field of a record.</summary>
        public const byte CallbookFieldSeparator = 0x01;

        /// <summary>
        /// Copies the record of the station <paramref name="call"/> into <paramref name="buffer"/>.
        /// context and call are NUL-terminated bytes (Callbook.NulTerminated makes them);
        /// buffer must hold at least bufferSize bytes. Returns a LookupResult value.
        /// </summary>
        [DllImport(Library, EntryPoint = "LookupCall", CallingConvention = CallingConvention.Cdecl,
                   ExactSpelling = true)]
        public static extern int LookupCall([In] byte[] context, [In] byte[] call,
                                            [In, Out] byte[] buffer, int bufferSize);
    }

    /// <summary>One field of a record: its code and its text's bytes.</summary>
    public sealed class RecordField
    {
        public RecordField(byte code, byte[] text)
        {
            Code = code;
            Text = text;
        }

        public byte Code { get; }
        public byte[] Text { get; }
    }

    /// <summary>What Callbook.Lookup found: the result and, when found, the fields in record order.</summary>
    public sealed class LookupAnswer
    {
        internal LookupAnswer(LookupResult result, IReadOnlyList<RecordField> fields)
        {
            Result = result;
            Fields = fields;
        }

        public LookupResult Result { get; }
        public bool Found => Result == LookupResult.LookupFound;
        public IReadOnlyList<RecordField> Fields { get; }
    }

    public static class Callbook
    {
        public const string Version = "1.0.0";
        public const string DefaultContext = "OrlixCallBook.NET";
        public const int DefaultBufferSize = 4096;

        /// <summary>
        /// Looks <paramref name="call"/> up and returns its fields, or the result that stopped it
        /// (with no fields).
        /// </summary>
        public static LookupAnswer Lookup(string call, string context = DefaultContext,
                                          int bufferSize = DefaultBufferSize)
        {
            byte[] buffer = new byte[Math.Max(bufferSize, 1)];
            int result = NativeMethods.LookupCall(NulTerminated(context), NulTerminated(call), buffer, bufferSize);
            if (result != (int)LookupResult.LookupFound)
                return new LookupAnswer((LookupResult)result, Array.Empty<RecordField>());
            return new LookupAnswer(LookupResult.LookupFound, SplitRecord(buffer));
        }

        /// <summary>
        /// The NUL-terminated bytes LookupCall is given for a text: one byte a character
        /// (U+0000 to U+00FF, as Latin-1), never a NUL inside.
        /// </summary>
        public static byte[] NulTerminated(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            byte[] bytes = new byte[text.Length + 1];
            for (int i = 0; i < text.Length; ++i)
            {
                char c = text[i];
                if (c == '\0' || c > '\u00FF')
                    throw new ArgumentException("only characters U+0001 to U+00FF can be passed", nameof(text));
                bytes[i] = (byte)c;
            }
            return bytes;
        }

        /// <summary>
        /// The fields of a record up to its NUL: the byte after every 0x01 is a code, whatever
        /// its value, and the text runs to the next 0x01.
        /// </summary>
        public static IReadOnlyList<RecordField> SplitRecord(byte[] record)
        {
            int end = Array.IndexOf(record, (byte)0);
            if (end < 0) end = record.Length;
            var fields = new List<RecordField>();
            int at = Array.IndexOf(record, NativeMethods.CallbookFieldSeparator, 0, end);
            while (at >= 0 && at + 1 < end)
            {
                int next = at + 2 < end ? Array.IndexOf(record, NativeMethods.CallbookFieldSeparator, at + 2, end - at - 2) : -1;
                int textEnd = next < 0 ? end : next;
                byte[] text = new byte[textEnd - at - 2];
                Array.Copy(record, at + 2, text, 0, text.Length);
                fields.Add(new RecordField(record[at + 1], text));
                at = next;
            }
            return fields;
        }
    }
}
