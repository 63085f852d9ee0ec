{ A Free Pascal host bound to the module at link time (external). Runs the checks and
  exits 0 when all hold, 1 otherwise.
  Usage: linked_host EXPECTED-RECORD-FILE CASES-FILE }
program LinkedHost;

{$MODE DELPHI}

uses
  SysUtils,
  OrlixCallBook;

{$I checks.inc}

begin
  RunChecks(@LookupCall, ParamStr(1), ParamStr(2));
  if Failures > 0 then Halt(1);
  WriteLn('linked host: all checks passed');
end.
