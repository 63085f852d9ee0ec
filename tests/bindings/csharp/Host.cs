// A C# host of the bindings: the raw call through every case of the lookup table (the
// answer, the record byte for byte against the expected file and nothing past it, the
// buffer untouched on every failure) and the Callbook.Lookup helper. Exits 0 when all
// hold, 1 otherwise.
//   mono Host.exe EXPECTED-RECORD-FILE CASES-FILE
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

    // The NUL-terminated bytes of a hex field of the cases file; "-" is a null pointer.
    static byte[] Bytes(string hex)
    {
        if (hex == "-") return null;
        byte[] bytes = new byte[hex.Length / 2 + 1];
        for (int i = 0; i + 1 < hex.Length; i += 2) bytes[i / 2] = Convert.ToByte(hex.Substring(i, 2), 16);
        return bytes;
    }

    static int Main(string[] args)
    {
        byte[] expected = File.ReadAllBytes(args[0]);
        Expect(expected.Length == 234, "the expected record is 234 bytes with its NUL");
        string[] lines = File.ReadAllLines(args[1]);
        Expect(lines.Length > 0, "the cases file holds cases");
        foreach (string line in lines)
        {
            // name, context, call (hex bytes, "-" for null), bufferSize, expected, buffer
            string[] row = line.Split('\t');
            string name = row[0];
            int size = int.Parse(row[3]);
            int result = int.Parse(row[4]);
            byte[] buffer = row[5] == "null" ? null : Filled(int.Parse(row[5]));
            int got = NativeMethods.LookupCall(Bytes(row[1]), Bytes(row[2]), buffer, size);
            Expect(got == result, name + ": answered " + got + ", expected " + result);
            if (buffer == null) continue;
            if (result == (int)LookupResult.LookupFound)
            {
                bool same = true;
                for (int i = 0; i < expected.Length; ++i) same &= buffer[i] == expected[i];
                Expect(same, name + ": the record is the expected bytes");
                Expect(Untouched(buffer, expected.Length), name + ": nothing written past the record and its NUL");
            }
            else
            {
                Expect(Untouched(buffer, 0), name + ": the buffer is untouched");
            }
        }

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
