; \ZD\LOAD: the scene run after a saved game was loaded (from the title's load list, the chapter's
; retry after a lost battle, or --load). The text variables, the cursor and the registers are not part
; of a save, and neither is the message window's place, so it sets again what the story's pages show:
; the heroine's name, the counts, this play's number, the arrow cursor and the window where every scene
; keeps it. Command 95 (CmdLoadRestore) then rebuilds the saved state: the call
; stack, the screen, the message window, the backlog, the sounds and the map; the machine resumes at the
; command that was waiting when the save was made. Only a failed restore goes on here, and the title
; follows.
.isa 0x30001
.entry start

start::
    TextStrSet 0, "ハル"
    TextNumSet 0, 3
    SysInt 0                            ; the chapters finished before, plus one: this play
    ADD r0, 1
    TextNumSet 1, r0
    SysInt 1                            ; the wins before, plus one: the ending's count
    ADD r0, 1
    TextNumSet 2, r0
    SysCursor 0, "\ZD\POINTER"
    MessageMove 80, 496
    95
    END 0
