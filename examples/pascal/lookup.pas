{ A host in Free Pascal or Delphi: looks a callsign up through the OrlixCallBook unit
  (bindings/pascal) and prints each field's code and text. }
program lookup;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, OrlixCallBook;

var
  Call: AnsiString;
  Buffer: array[0..4095] of AnsiChar;
  Answer, At, Next: Integer;
  Text: AnsiString;
begin
  if ParamCount > 0 then Call := AnsiString(ParamStr(1)) else Call := 'QZ7KVM';
  Answer := LookupCall('pascal-host', PAnsiChar(Call), @Buffer[0], SizeOf(Buffer));
  if Answer <> LookupFound then
  begin
    WriteLn(ErrOutput, Call, ': lookup result ', Answer);
    Halt(Answer);
  end;
  { Every field is $01, a code byte, then text up to the next $01 or the NUL. }
  At := 0;
  while (Buffer[At] = AnsiChar(CallbookFieldSeparator)) and (Buffer[At + 1] <> #0) do
  begin
    Next := At + 2;
    while (Buffer[Next] <> #0) and (Buffer[Next] <> AnsiChar(CallbookFieldSeparator)) do
      Inc(Next);
    SetString(Text, PAnsiChar(@Buffer[At + 2]), Next - At - 2);
    WriteLn(Format('0x%.2X %s', [Ord(Buffer[At + 1]), Text]));
    At := Next;
  end;
end.
