; \ZD\BATTLE01: the sample's battle. Called by CALLF "\ZD\BATTLE01", "start"; returns r0 = 1 for a
; win and 0 for a loss, with the message window off and the map released.
.isa 0x30001

start::
    MOV r0, 1
    RETF
