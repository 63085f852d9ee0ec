// A C# host of the bindings: the raw call (the record byte for byte against the expected
// file, the four results, 235 accepted and 234 refused, the buffer untouched on every
// failure) and the Callbook.Lookup helper. Exits 0 when all hold, 1 otherwise.
//   mono Host.exe EXPECTED-RECORD-FILE
using System;
using System.IO;
using OrlixCallBook;

static class Host
{
    static int failures;

    static void Expect(bool ok, string what)
    {
        if (ok) return;
        Console.Error.WriteLine("FAILED: " + what);
        ++failures;
    }

    static byte[] Filled(int size)
    {
        byte[] buffer = new byte[size];
        for (int i = 0; i < size; ++i) buffer[i] = (byte)'Z';
        return buffer;
    }

    static bool Untouched(byte[] buffer, int from)
    {
        for (int i = from; i < buffer.Length; ++i)
            if (buffer[i] != (byte)'Z') return false;
        return true;
    }

    static int Main(string[] args)
    {
        byte[] expected = File.ReadAllBytes(args[0]);
        Expect(expected.Length == 234, "the expected record is 234 bytes with its NUL");
        byte[] context = Callbook.NulTerminated("csharp");
        byte[] call = Callbook.NulTerminated("QZ7KVM");

        byte[] buffer = Filled(300);
        Expect(NativeMethods.LookupCall(context, call, buffer, 235) == (int)LookupResult.LookupFound,
               "QZ7KVM with 235 bytes is found");
        bool same = true;
        for (int i = 0; i < expected.Length; ++i) same &= buffer[i] == expected[i];
        Expect(same, "the record is the expected bytes");
        Expect(Untouched(buffer, expected.Length), "nothing is written past the record and its NUL");

        buffer = Filled(300);
        Expect(NativeMethods.LookupCall(context, call, buffer, 234) == (int)LookupResult.LookupBufferTooSmall,
               "234 bytes are too small");
        Expect(NativeMethods.LookupCall(context, Callbook.NulTerminated("qz7kvm"), buffer, 300) ==
                   (int)LookupResult.LookupNotFound, "qz7kvm is not found");
        Expect(NativeMethods.LookupCall(Callbook.NulTerminated(""), call, buffer, 300) ==
                   (int)LookupResult.LookupNoContext, "an empty context is refused");
        Expect(Untouched(buffer, 0), "failed lookups leave the buffer untouched");

        LookupAnswer answer = Callbook.Lookup("QZ7KVM");
        Expect(answer.Found && answer.Fields.Count == 20, "Callbook.Lookup gives 20 fields");
        Expect(answer.Fields.Count > 0 && answer.Fields[0].Code == (byte)CallbookField.CallbookFieldCallsign &&
                   System.Text.Encoding.ASCII.GetString(answer.Fields[0].Text) == "QZ7KVM",
               "the first field is the callsign");
        Expect(answer.Fields.Count == 20 && answer.Fields[19].Code == (byte)CallbookField.CallbookFieldRemarks,
               "the last field is the remarks");
        Expect(Callbook.Lookup("N0CALL").Result == LookupResult.LookupNotFound, "Callbook.Lookup reports not found");
        Expect(Callbook.Lookup("QZ7KVM", "csharp", 234).Result == LookupResult.LookupBufferTooSmall,
               "Callbook.Lookup reports a buffer too small");
        bool refused = false;
        try { Callbook.NulTerminated("QZ\u20AC"); } catch (ArgumentException) { refused = true; }
        Expect(refused, "a character beyond one byte is refused");

        if (failures > 0) return 1;
        Console.WriteLine("C# host: all checks passed");
        return 0;
    }
}
