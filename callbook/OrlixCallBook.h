/* OrlixCallBook.h -- interface of the OrlixCallBook callbook provider module.

   A host program loads the module (OrlixCallBook.dll on Windows, libOrlixCallBook.so on
   Linux), binds LookupCall by name and calls it to look up a station by its callsign.
   The module keeps no state, reads no files, allocates nothing for the caller and may be
   called from any number of threads at once.

   This header is valid C (C99 and later) and C++; under C++ it declares LookupCall with
   C linkage.

   Distributed under the MIT licence; see LICENSE.
*/
#ifndef ORLIXCALLBOOK_H
#define ORLIXCALLBOOK_H

/* Version of this interface and of the module built with it. The build reads it from
   here, so this is the one place it is written. */
#define ORLIXCALLBOOK_VERSION_MAJOR 1
#define ORLIXCALLBOOK_VERSION_MINOR 0
#define ORLIXCALLBOOK_VERSION_PATCH 0
#define ORLIXCALLBOOK_VERSION "1.0.0"

/* LookupCall uses the C calling convention, cdecl: the arguments are pushed last one
   first and the caller removes them after the call. On 32-bit Windows this is spelled
   out, so that a host built with another default convention still calls it correctly. */
#if defined(_WIN32)
#define ORLIXCALLBOOK_CDECL __cdecl
#else
#define ORLIXCALLBOOK_CDECL
#endif

/* On Windows the module's export table is fixed by its definition file. Elsewhere the
   library is built with hidden symbols and LookupCall is its only visible one. */
#if !defined(_WIN32) && defined(__GNUC__)
#define ORLIXCALLBOOK_API __attribute__((visibility("default")))
#else
#define ORLIXCALLBOOK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of LookupCall. Checks run in this order and the first that fails decides. */
enum LookupResult {
    /* The callsign is the built-in station's: its record and a terminating NUL have been
       copied to the start of the buffer. Nothing past them is written. */
    LookupFound = 0,
    /* The callsign is not in the callbook. The buffer is left as it was. */
    LookupNotFound = 1,
    /* The context is an empty string (or a null pointer). The buffer is left as it was. */
    LookupNoContext = 2,
    /* The callsign is known, but bufferSize is not strictly larger than the record
       including its NUL. The buffer is left as it was. */
    LookupBufferTooSmall = 3
};

/* LookupCall -- copy the callbook record of the station with callsign `call`.

   context     A NUL-terminated string that must not be empty. Its content is not
               otherwise examined; what it stands for is the host's affair.
               A null pointer is answered like an empty string: LookupNoContext.
   call        The NUL-terminated callsign asked for. It must equal the built-in
               station's callsign byte for byte and in length: case counts, and nothing
               is trimmed or folded ("qz7kvm", "QZ7KVM " and "QZ7KVM/P" are not found).
               A null pointer is answered LookupNotFound.
   buffer      Receives the record and its terminating NUL on LookupFound; on every
               other result it is not written at all. It must hold at least bufferSize
               writable bytes. A null pointer for a known callsign is answered
               LookupBufferTooSmall and is never written through.
   bufferSize  The number of bytes available at buffer. It must be strictly greater than
               the record's length plus its NUL: the built-in record is 233 bytes, 234
               with its NUL, so 235 is the smallest size accepted and 234 is refused.
               Zero and negative sizes are refused as too small.

   Null pointers: this module answers them as said above and never follows one. The
   interface as such leaves them to each provider, so a host that may load another
   provider passes none.

   Returns one of the LookupResult values, always 0 to 3. The checks run in this order:
     1. context empty or null              -> LookupNoContext (call and buffer untouched)
     2. call differs from the callsign     -> LookupNotFound
     3. buffer null or bufferSize too small -> LookupBufferTooSmall
     4. otherwise the record is copied      -> LookupFound

   The record is a NUL-terminated string of fields. Each field is the separator byte
   0x01, one field code byte (CallbookField values below) and the field's text, which
   holds no 0x00 or 0x01 byte. Fields come in ascending code order, empty ones included,
   and the record begins directly with a separator. The code is a byte, not a character:
   read the byte after every 0x01 as a code whatever its value (0x09, 0x0A and 0x0D are
   codes, not tab or line breaks). Nothing is allocated; the caller owns every byte its
   arguments point to.

   Text encoding: field texts are 8-bit bytes, passed through exactly as stored; no code
   page is implied and nothing is translated. The built-in record is printable ASCII.
   A host that meets bytes above 0x7F decides how to show them; the reference host
   callbook-lookup shows them as \xNN in its table, as \u00NN in JSON (each byte taken as
   the code point of the same value), and passes them through untouched in raw output. */
ORLIXCALLBOOK_API int ORLIXCALLBOOK_CDECL LookupCall(const char* context, const char* call,
                                                     char* buffer, int bufferSize);

/* The type of LookupCall, for hosts that load the module at run time and bind it by
   name (or, on Windows, by ordinal). The convention is part of the type: a pointer
   declared without it would call the export with the host's default convention. */
typedef int(ORLIXCALLBOOK_CDECL* LookupCallFunction)(const char* context, const char* call,
                                                     char* buffer, int bufferSize);

#if defined(_WIN32)
/* The Windows module exports LookupCall under two names: ordinal 1 is this decorated
   name, which encodes the signature and the cdecl convention and is what a C++ host
   that declares LookupCall without C linkage binds through OrlixCallBook.lib; ordinal 2
   is the plain name "LookupCall". The build takes the module's export names from these
   two lines. */
#if defined(_WIN64)
#define LookupCallDecoratedName "?LookupCall@@YAHPEBD0PEADH@Z"
#else
#define LookupCallDecoratedName "?LookupCall@@YAHPBD0PADH@Z"
#endif
#endif

/* The byte that opens every field of a record. */
#define CallbookFieldSeparator 0x01

/* Field codes of a callbook record, in the order the fields are written. The fields
   named Unassigned carry no content of this module's: it always writes them empty. */
enum CallbookField {
    CallbookFieldCallsign = 0x02,      /* upper-case letters and digits */
    CallbookFieldGivenName = 0x03,     /* given name */
    CallbookFieldFamilyName = 0x04,    /* family name */
    CallbookFieldInitial = 0x05,       /* one letter and a full stop */
    CallbookFieldUnassigned06 = 0x06,  /* always empty */
    CallbookFieldDate = 0x07,          /* eight digits: year, month, day */
    CallbookFieldStreet = 0x08,        /* street name, a blank, house number */
    CallbookFieldCity = 0x09,          /* city */
    CallbookFieldPostalCode = 0x0A,    /* digits */
    CallbookFieldUnassigned0B = 0x0B,  /* always empty */
    CallbookFieldUnassigned0C = 0x0C,  /* always empty */
    CallbookFieldLatitude = 0x0D,      /* decimal degrees, three decimals */
    CallbookFieldLongitude = 0x0E,     /* decimal degrees, three decimals */
    CallbookFieldGridLocator = 0x0F,   /* six-character Maidenhead locator */
    CallbookFieldPostalAddress = 0x10, /* the postal address on one line */
    CallbookFieldEmail = 0x11,         /* a complete e-mail address */
    CallbookFieldWebPage = 0x12,       /* host name and path ending in "/", no scheme */
    CallbookFieldUnassigned13 = 0x13,  /* always empty */
    CallbookFieldUnassigned14 = 0x14,  /* always empty */
    CallbookFieldRemarks = 0xFF        /* "label: value" items joined by "; " */
};

#ifdef __cplusplus
}
#endif

#endif /* ORLIXCALLBOOK_H */
