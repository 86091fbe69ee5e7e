{ Writes real48_vectors.inc: doubles with the 48-bit reals they narrow to
  (round to nearest, ties to even, saturating above the range, zero below),
  and 48-bit reals with the doubles they widen to.

  The narrowing is computed here by plain arithmetic (halving or doubling to
  [1, 2), then scaling the fraction by 2^39), independent of the C++ code.
  Every row is checked against the Free Pascal runtime: the widened value
  comes from its Real48 to Double conversion, and the bytes before rounding
  must equal its (truncating) Double to Real48 conversion.

  fpc -O1 real48_gen.pas && ./real48_gen > real48_vectors.inc }
program real48_gen;

{$mode objfpc}
uses math, real48utils;

type
  TBytes6 = array[0..5] of byte;

const
  { typed, so that the compiler does not fold them at single precision }
  Two39: double = 549755813888.0;
  One: double = 1.0;
  Three: double = 3.0;

var
  rows: integer = 0;

function Pow2(k: integer): double;
var i: integer; r: double;
begin
  r := 1.0;
  if k >= 0 then for i := 1 to k do r := r * 2.0
  else for i := 1 to -k do r := r / 2.0;
  Pow2 := r;
end;

procedure Pack(neg: boolean; e: integer; f: qword; out b: TBytes6);
var i: integer;
begin
  b[0] := e;
  for i := 1 to 5 do b[i] := (f shr (8 * (i - 1))) and $FF;
  b[5] := b[5] and $7F;
  if neg then b[5] := b[5] or $80;
end;

function Widen(const b: TBytes6): double;
var r: real48;
begin
  Move(b, r, 6);
  Widen := real2double(r);
end;

{ The reference narrowing; also hands back the truncated bytes. }
procedure Narrow(x: double; out b, trunc6: TBytes6; out inRange: boolean);
var a, scaled, frac: double; e: integer; lo: qword; neg: boolean;
begin
  FillChar(b, 6, 0);
  FillChar(trunc6, 6, 0);
  inRange := false;
  if x = 0 then exit;
  neg := x < 0;
  a := abs(x);
  e := 0;
  while a >= 2.0 do begin a := a / 2.0; inc(e); end;
  while a < 1.0 do begin a := a * 2.0; dec(e); end;
  scaled := (a - 1.0) * Two39;  { exact }
  lo := trunc(scaled);
  frac := scaled - lo;
  if (e + 129 >= 1) and (e + 129 <= 255) then begin
    Pack(neg, e + 129, lo, trunc6);
    inRange := true;
  end;
  if (frac > 0.5) or ((frac = 0.5) and odd(lo)) then inc(lo);
  if lo = qword(549755813888) then begin lo := 0; inc(e); end;
  if e + 129 > 255 then Pack(neg, 255, qword(549755813887), b)
  else if e + 129 < 1 then FillChar(b, 6, 0)
  else Pack(neg, e + 129, lo, b);
end;

procedure Fail(const why: string);
begin
  writeln(stderr, 'real48_gen: ', why);
  halt(1);
end;

procedure EmitRow(x: double; const b: TBytes6);
var bits: qword; i: integer;
begin
  Move(x, bits, 8);
  write('    {0x', hexstr(bits, 16), 'ull, {');
  for i := 0 to 5 do begin
    write('0x', hexstr(b[i], 2));
    if i < 5 then write(', ');
  end;
  writeln('}},');
  inc(rows);
end;

procedure Narrowing(x: double);
var b, t, viaRtl: TBytes6; ok: boolean; r: real48; w, ulp: double;
begin
  Narrow(x, b, t, ok);
  if ok then begin
    r := x;  { the runtime's truncating conversion }
    Move(r, viaRtl, 6);
    if CompareByte(viaRtl, t, 6) <> 0 then Fail('truncated bytes differ from the runtime');
  end;
  if b[0] <> 0 then begin
    w := Widen(b);
    ulp := Pow2(b[0] - 129 - 39);
    if (b[0] < 255) and (abs(w - x) > ulp / 2) then Fail('rounded value not the nearest');
  end;
  EmitRow(x, b);
end;

function RandomFraction: qword;
begin
  RandomFraction := (qword(random($800000)) shl 16) or qword(random($10000));
  RandomFraction := (RandomFraction shl 16) or qword(random($10000));
  RandomFraction := RandomFraction and qword(549755813887);
end;

function Real48Value(e: integer; f: qword; neg: boolean): double;
var v: double;
begin
  v := (One + double(f) / Two39) * Pow2(e - 129);
  if neg then v := -v;
  Real48Value := v;
end;

var
  i, e: integer;
  f: qword;
  v, ulp, tiny: double;
  b: TBytes6;
  edges: array[0..25] of double;
begin
  randseed := 48;
  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, exPrecision]);
  writeln('// Made by tests/output/real48_gen.pas with Free Pascal ', {$I %FPCVERSION%}, ':');
  writeln('//   fpc -O1 real48_gen.pas && ./real48_gen > real48_vectors.inc');
  writeln('// Do not edit by hand.');
  writeln('// {bits of a double, the 48-bit real it narrows to}');
  writeln('static const Real48Row kNarrowRows[] = {');
  edges[0] := 0.0;       edges[1] := 1.0;      edges[2] := -1.0;
  edges[3] := 0.5;       edges[4] := 2.0;      edges[5] := One / (Three * (Three + One) - One - One);
  edges[6] := -7777.0;   edges[7] := 1e38;     edges[8] := 1.7e38;
  edges[9] := 1e39;      edges[10] := -1e300;  edges[11] := 1e-38;
  edges[12] := 1e-39;    edges[13] := 1e-300;  edges[14] := 4.9406564584124654e-324;
  edges[15] := 1234567.891; edges[16] := -0.01; edges[17] := 2147483647.0;
  edges[18] := Pow2(-128);                                 { smallest }
  edges[19] := Pow2(-128) * (1.0 - Pow2(-42));             { rounds up to it }
  edges[20] := Pow2(-129);                                 { below: zero }
  edges[21] := Real48Value(255, qword(549755813887), false); { largest }
  edges[22] := Real48Value(255, qword(549755813887), false) * (1.0 + Pow2(-41)); { rounds to 2^127: saturates }
  edges[23] := Pow2(127);
  edges[24] := One / Three;
  edges[25] := -(One + One) / Three;
  for i := 0 to High(edges) do Narrowing(edges[i]);
  for i := 1 to 300 do begin
    { ties and their neighbours between two adjacent 48-bit reals }
    e := 20 + random(216);
    f := RandomFraction;
    if f = qword(549755813887) then dec(f);
    v := Real48Value(e, f, random(2) = 1);
    ulp := Pow2(e - 129 - 39);
    tiny := ulp / 8192.0;  { one unit of a double here }
    if v < 0 then begin ulp := -ulp; tiny := -tiny; end;
    Narrowing(v);
    Narrowing(v + ulp / 2);
    Narrowing(v + ulp / 2 - tiny);
    Narrowing(v + ulp / 2 + tiny);
    Narrowing(v + ulp / 4);
  end;
  for i := 1 to 400 do begin
    v := (1.0 + random) * Pow2(random(290) - 145);
    if random(2) = 1 then v := -v;
    Narrowing(v);
  end;
  writeln('};');
  writeln('// {a 48-bit real, the bits of the double it widens to}');
  writeln('static const Real48Row kWidenRows[] = {');
  for i := 1 to 400 do begin
    e := 1 + random(255);
    f := RandomFraction;
    if i = 1 then begin e := 1; f := 0; end;
    if i = 2 then begin e := 255; f := qword(549755813887); end;
    Pack(random(2) = 1, e, f, b);
    EmitRow(Widen(b), b);
  end;
  writeln('};');
  writeln(stderr, rows, ' rows');
end.
