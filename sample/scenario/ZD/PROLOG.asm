; \ZD\PROLOG: the prologue, called from the title before the first chapter. It opens the game's
; permissions (saving at every page and choice, loading, the backlog, auto and skip), names the save
; point, sets the story's arrow cursor and tells the village's legend over the night sky. After a play
; that won the battle (system save flag 4) it adds a page.
; The game's commands are written by number: 67 CmdSysPermitSet, 72 CmdSaveTitleSet.
.isa 0x30001

start::
    67 0x3FCF                           ; menu, erase, quick save, history, save, load, auto, skip, quit, title
    72 "序章　星の言い伝え"
    SysCursor 0, "\ZD\POINTER"          ; the arrow (".CUR") in place of the title's star
    BGChange 11, "\ZD\BG03", 1, 400     ; the night, through black
    MessageMove 80, 496
    MessageOn
    MessageOut "この丘の村には、古い言い伝えがある。"
    MessageOut "星の落ちた夜、地の底で[C200,160,255]影[C]が目を覚ます。\n胸に印を持つ者だけが、それを鎮められる――と。"
    SysFlags32 4                        ; r0 bit 0 := flag 4, the battle was won on an earlier play
    AND r0, 1
    JZ r0, @told
    MessageOut "影は、一度は鎮められた。\nけれど言い伝えは、まだ終わっていない。"
told:
    MessageOut "そして三日前の夜、丘の向こうに星が一つ落ちた。"
    MessageOff
    RETF
