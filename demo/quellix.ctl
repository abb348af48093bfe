; QUELLIX control file (quellix.ctl)
;
; QUELLIX reads this file from the directory it runs in, at start-up and
; again before every refresh of the list: an edit shows at the next refresh.
;
; Form of a line:  KEYWORD=value
;   - A line starting with ";" is a comment; empty lines are skipped.
;   - Keywords may be written in any case. The value is taken exactly as
;     written: no blank after the "=" unless you want one in the text, and
;     NO trailing blanks after numbers (5 followed by a blank reads as 0).
;   - Flags are on only when the value is YES in capitals.
;
; The file has TWO SECTIONS, one after the other, without a marker:
;   the first 28 setting lines (comments and empty lines do not count) are
;   the first section; every setting line after them is the second section.
;   Each section knows only its own keywords, so keep the first 28 setting
;   lines exactly as below and add your own lines in the second section.
;
; Screen positions: columns 1 to 80, rows 1 to 25. Colours: 0 black,
; 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey, 8 to 15 the
; bright ones (8 dark grey, 14 yellow, 15 white); backgrounds 0 to 7.

; ===================== first section: 28 setting lines =====================

; Animated arrows at both ends of the menu bar (YES or NO).
ARROWS=YES
; Directory of the BBS node files: nodes.dat, userdoes.N, and the message
; files TOLINE.N that the nodes leave for each other. Must end with "\".
NODEPATH=C:\CONCORD\
; Refresh the list after this many idle tenths of a second (50 = 5 s;
; 1 refreshes every tenth, 0 means the default, 50).
UPDATE=50
; Captions shown centred on the menu row.
WRITE_MAIL=Type your message, Enter sends it, Esc cancels
MESSAGE_SEND=Message sent!
JUST_LOGIN_IN=That caller is still logging in - try again in a moment
NOTBUSY=Nobody on that node
VIEWNODE=Choose a node with the cursor keys, Enter views, Esc returns
; Activity shown for a caller who is running QUELLIX right now.
USERDOES=Watching who's online
; Screen file drawn before the list (WHO.ANS for ANSI callers, WHO.ASC or
; WHO for the others). Without an extension QUELLIX picks one.
ANSI=WHO
; Colours of the list's text by character class, six two-digit numbers:
; background, punctuation, digits, capitals, small letters, CP437 graphics.
COLORS=00,07,14,15,11,09
; Kept for compatibility; it has no effect.
COSYSOPLVL=100
; How many nodes are listed: nodes 1 to LINES (at most 99; a page at a time
; when they do not fit above the menu bar).
LINES=9
; Screen row of node 1; each node takes two rows (first: caller, second:
; what the caller is doing).
STARTY=4
; Caption while a node is chosen for ONLINE MESSAGE.
MESSINODE=Choose a node to message, Enter writes, Esc returns
; Columns (X) and widths (LEN) of the fields on a node's first row.
NODEX=3
HANDLEX=7
HANDLELEN=22
LOCATIONX=30
LOCATIONLEN=20
INFOX=58
INFOLEN=19
SPEEDX=51
SPEEDLEN=6
; Kept for compatibility; it has no effect.
LOCALSPEED=Local
; Shown as the speed of a caller at the BBS's own keyboard.
LOCAL=Local
; Column and width of the activity field, on a node's second row.
USERDOESX=7
USERDOESLEN=50

; ===================== second section =====================
; A remark may follow a keyword after a blank: "IDLEINFO3 old box=..." works.

; Row of the menu bar and of all captions.
LIGHTBARY=23

; What a caller is doing, by the BBS's activity code.
NOTHING=Hanging around in the main menu
DOWNLOAD=Downloading files
UPLOAD=Uploading files
READING=Reading messages
WRITTING=Writing a message
SYSCHAT=Chatting with the sysop
; In a door that the BBS does not name (a named door shows its name).
DOOR=Playing a door game
LOGIN_IN=Logging in
QWK=Fetching QWK mail
FILELIST=Browsing the file lists

; Nodes without a caller. The handle field shows DOWN, the other fields the
; texts below (per node: the last character is the node's number). Colours
; are background,foreground pairs.
IDLEHANDLECLR=00,08
IDLELOCCLR=00,08
IDLEINFOCLR=00,08
IDLESPEEDCLR=00,08
IDLEUDOESCLR=00,03
IDLELOC1=-
IDLELOC2=-
IDLELOC3=-
IDLELOC4=-
IDLELOC5=-
IDLELOC6=-
IDLELOC7=-
IDLELOC8=-
IDLELOC9=-
IDLESPEED1=-----
IDLESPEED2=-----
IDLESPEED3=-----
IDLESPEED4=-----
IDLESPEED5=-----
IDLESPEED6=-----
IDLESPEED7=-----
IDLESPEED8=-----
IDLESPEED9=-----
IDLEINFO1=Local console
IDLEINFO2=Local console
IDLEINFO3=33600 line
IDLEINFO4=33600 line
IDLEINFO5=28800 line
IDLEINFO6=28800 line
IDLEINFO7=Telnet
IDLEINFO8=Telnet
IDLEINFO9=Sysop's node
IDLEUDOES1=Waiting for a caller...
IDLEUDOES2=Waiting for a caller...
IDLEUDOES3=Waiting for a caller...
IDLEUDOES4=Waiting for a caller...
IDLEUDOES5=Waiting for a caller...
IDLEUDOES6=Waiting for a caller...
IDLEUDOES7=Waiting for a caller...
IDLEUDOES8=Waiting for a caller...
IDLEUDOES9=Waiting for a caller...

; Semaphore rules (up to 50): while the named file exists, a node without a
; caller shows the text after the "þ" as its activity, and its handle field
; shows its IDLEHANDLE text instead of DOWN. Form: node number (one or two
; digits), one separator character, file name, the character þ (ASCII 254), text.
; Try it: create MAINT9.SEM in QUELLIX's directory while node 9 is free.
IDLEHANDLE9=Maintenance
SEMA2UDOES=9 MAINT9.SEMþNightly maintenance is running
IDLEHANDLE8=Net mail
SEMA2UDOES=8 MAILER8.SEMþThe mailer is polling the hub
