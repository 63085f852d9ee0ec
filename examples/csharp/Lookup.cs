// A host in C#: looks a callsign up through the OrlixCallBook binding (bindings/csharp)
// and prints each field's code and text. Build: mcs Lookup.cs OrlixCallBook.cs
using System;
using System.Text;
using OrlixCallBook;

public static class Lookup
{
    public static int Main(string[] args)
    {
        string call = args.Length > 0 ? args[0] : "QZ7KVM";
        LookupAnswer answer = Callbook.Lookup(call);
        if (!answer.Found)
        {
            Console.Error.WriteLine("{0}: lookup result {1}", call, (int)answer.Result);
            return (int)answer.Result;
        }
        // Latin-1 shows each byte as the character of the same value.
        Encoding bytes = Encoding.GetEncoding("ISO-8859-1");
        foreach (RecordField field in answer.Fields)
            Console.WriteLine("0x{0:X2} {1}", field.Code, bytes.GetString(field.Text));
        return 0;
    }
}
