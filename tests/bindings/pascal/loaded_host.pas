{ A Free Pascal host that loads the module at run time and binds TLookupCall by name.
  Runs the checks and exits 0 when all hold, 1 otherwise.
  Built with -dORLIXCALLBOOK_DYNAMIC, so that it does not link the module at all.
  Usage: loaded_host EXPECTED-RECORD-FILE MODULE CASES-FILE }
program LoadedHost;

{$MODE DELPHI}
uses
  SysUtils, dynlibs, OrlixCallBook;

{$I checks.inc}

var
  module: TLibHandle;
  Lookup: TLookupCall;
begin
  module := LoadLibrary(ParamStr(2));
  if module = NilHandle then
  begin
    WriteLn(StdErr, 'cannot load ', ParamStr(2));
    Halt(2);
  end;
  Lookup := TLookupCall(GetProcedureAddress(module, LookupCallName));
  if not Assigned(Lookup) then
  begin
    WriteLn(StdErr, 'cannot bind ', LookupCallName);
    Halt(2);
  end;
  RunChecks(Lookup, ParamStr(1), ParamStr(3));
  UnloadLibrary(module);
  if Failures > 0 then Halt(1);
  WriteLn('loaded host: all checks passed');
end.
