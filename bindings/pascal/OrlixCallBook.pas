{ OrlixCallBook.pas -- declarations of the OrlixCallBook callbook provider module for
  Delphi and Free Pascal hosts.

  LookupCall is linked by name from OrlixCallBook.dll (Windows) or libOrlixCallBook
  (elsewhere). A host that loads the module itself compiles this unit with the symbol
  ORLIXCALLBOOK_DYNAMIC defined (fpc -dORLIXCALLBOOK_DYNAMIC, or the project's
  conditional defines in Delphi), which leaves that import out, and binds a
  TLookupCall with GetProcAddress (Windows) or
  GetProcedureAddress (Free Pascal's dynlibs), by LookupCallName or, on Windows, by
  LookupCallDecoratedName or the ordinals below.

  The convention is cdecl. Delphi's default is register: a LookupCall declared without
  cdecl corrupts the stack. Sizes are 32-bit LongInt on every platform; strings are
  NUL-terminated 8-bit bytes (PAnsiChar), passed through with no code page implied.
  See OrlixCallBook.h for the contract; every constant here carries the header's name
  and value. }
unit OrlixCallBook;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  OrlixCallBookLibrary = 'OrlixCallBook.dll';
{$ELSE}
  OrlixCallBookLibrary = 'OrlixCallBook';
{$ENDIF}

  ORLIXCALLBOOK_VERSION_MAJOR = 1;
  ORLIXCALLBOOK_VERSION_MINOR = 0;
  ORLIXCALLBOOK_VERSION_PATCH = 0;
  ORLIXCALLBOOK_VERSION = '1.0.0';

  { Results of LookupCall. On every result but LookupFound the buffer is left as it was. }
  LookupFound = 0;          { the record and its NUL were copied to the buffer }
  LookupNotFound = 1;       { the callsign is not in the callbook }
  LookupNoContext = 2;      { the context is empty }
  LookupBufferTooSmall = 3; { bufferSize is not strictly larger than the record and its NUL }

  { The byte that opens every field of a record, and the field codes. }
  CallbookFieldSeparator = $01;
  CallbookFieldCallsign = $02;
  CallbookFieldGivenName = $03;
  CallbookFieldFamilyName = $04;
  CallbookFieldInitial = $05;
  CallbookFieldUnassigned06 = $06;
  CallbookFieldDate = $07;
  CallbookFieldStreet = $08;
  CallbookFieldCity = $09;
  CallbookFieldPostalCode = $0A;
  CallbookFieldUnassigned0B = $0B;
  CallbookFieldUnassigned0C = $0C;
  CallbookFieldLatitude = $0D;
  CallbookFieldLongitude = $0E;
  CallbookFieldGridLocator = $0F;
  CallbookFieldPostalAddress = $10;
  CallbookFieldEmail = $11;
  CallbookFieldWebPage = $12;
  CallbookFieldUnassigned13 = $13;
  CallbookFieldUnassigned14 = $14;
  CallbookFieldRemarks = $FF;

  { Export names and ordinals. The decorated name (ordinal 1) exists in the Windows
    module only; the plain name (ordinal 2) everywhere. }
  LookupCallName = 'LookupCall';
  LookupCallDecoratedOrdinal = 1;
  LookupCallPlainOrdinal = 2;
{$IFDEF CPU64}
  LookupCallDecoratedName = '?LookupCall@@YAHPEBD0PEADH@Z';
{$ELSE}
  LookupCallDecoratedName = '?LookupCall@@YAHPBD0PADH@Z';
{$ENDIF}

type
  { LookupCall as bound at run time. }
  TLookupCall = function(context: PAnsiChar; call: PAnsiChar; buffer: PAnsiChar;
    bufferSize: LongInt): LongInt; cdecl;

{$IFNDEF ORLIXCALLBOOK_DYNAMIC}
{ Copies the record of the station `call` into buffer, which holds bufferSize bytes;
  context must not be empty. Returns one of the Lookup... results. }
function LookupCall(context: PAnsiChar; call: PAnsiChar; buffer: PAnsiChar;
  bufferSize: LongInt): LongInt; cdecl; external OrlixCallBookLibrary name 'LookupCall';
{$ENDIF}

implementation

end.
