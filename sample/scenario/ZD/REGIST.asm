; \ZD\REGIST: the registration run, once, as soon as the scenario machine is ready.
; It sets up what later runs read. Registers and the arrays live for the whole program; the common
; area does not (each scene run starts it from zeros, or from the save after a load).
.isa 0x30001
.entry start

start::
    MOV r200, 1                         ; the sample's data version: later runs check it
    SET0 r201                           ; boots so far
    SET0 r202                           ; titles shown so far
    ArrayAlloc 0, 4                     ; array 0: four counters of the title's choices, all 0
    ArraySet 1, 1, 2, 3, 4, 5, 6, 7, 8  ; array 1: the deck the battles will deal from
    ArrayShuffle 1
    END 0
