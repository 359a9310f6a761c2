@ECHO OFF
FOR %%V IN (*.BAT a b) DO IF %%V==a GOTO X
:X
SET A=%1
SHIFT
CALL SUB\INNER "a b" c
TOOL "x y"
