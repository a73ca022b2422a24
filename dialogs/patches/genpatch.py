# Writes the three patch profiles (General MIDI sounds in 16 families plus drum kits).
import sys, os
fam = [
 (("Piano","钢琴","鋼琴"), [("Grand Piano","大钢琴","大鋼琴"),("Bright Piano","明亮钢琴","明亮鋼琴"),("Electric Grand","电子大钢琴","電子大鋼琴"),("Honky-tonk Piano","酒吧钢琴","酒吧鋼琴"),("Electric Piano 1","电钢琴1","電鋼琴1"),("Electric Piano 2","电钢琴2","電鋼琴2"),("Harpsichord","羽管键琴","羽管鍵琴"),("Clavi","击弦古钢琴","擊弦古鋼琴")]),
 (("Chromatic Percussion","有音高打击乐","有音高打擊樂"), [("Celesta","钢片琴","鋼片琴"),("Glockenspiel","钟琴","鐘琴"),("Music Box","八音盒","八音盒"),("Vibraphone","颤音琴","顫音琴"),("Marimba","马林巴","馬林巴"),("Xylophone","木琴","木琴"),("Tubular Bells","管钟","管鐘"),("Dulcimer","扬琴","揚琴")]),
 (("Organ","风琴","風琴"), [("Drawbar Organ","拉杆风琴","拉桿風琴"),("Percussive Organ","击音风琴","擊音風琴"),("Rock Organ","摇滚风琴","搖滾風琴"),("Church Organ","教堂管风琴","教堂管風琴"),("Reed Organ","簧风琴","簧風琴"),("Accordion","手风琴","手風琴"),("Harmonica","口琴","口琴"),("Bandoneon","班多钮手风琴","班多鈕手風琴")]),
 (("Guitar","吉他","吉他"), [("Nylon Guitar","尼龙弦吉他","尼龍弦吉他"),("Steel Guitar","钢弦吉他","鋼弦吉他"),("Jazz Guitar","爵士电吉他","爵士電吉他"),("Clean Guitar","清音电吉他","清音電吉他"),("Muted Guitar","闷音电吉他","悶音電吉他"),("Overdrive Guitar","过载电吉他","過載電吉他"),("Distortion Guitar","失真电吉他","失真電吉他"),("Guitar Harmonics","吉他泛音","吉他泛音")]),
 (("Bass","贝司","貝斯"), [("Acoustic Bass","原声贝司","原聲貝斯"),("Finger Bass","指弹电贝司","指彈電貝斯"),("Pick Bass","拨片电贝司","撥片電貝斯"),("Fretless Bass","无品贝司","無品貝斯"),("Slap Bass 1","击弦贝司1","擊弦貝斯1"),("Slap Bass 2","击弦贝司2","擊弦貝斯2"),("Synth Bass 1","合成贝司1","合成貝斯1"),("Synth Bass 2","合成贝司2","合成貝斯2")]),
 (("Strings","弦乐","弦樂"), [("Violin","小提琴","小提琴"),("Viola","中提琴","中提琴"),("Cello","大提琴","大提琴"),("Contrabass","低音提琴","低音提琴"),("Tremolo Strings","颤弓弦乐","顫弓弦樂"),("Pizzicato Strings","拨奏弦乐","撥奏弦樂"),("Orchestral Harp","竖琴","豎琴"),("Timpani","定音鼓","定音鼓")]),
 (("Ensemble","合奏","合奏"), [("String Ensemble 1","弦乐合奏1","弦樂合奏1"),("String Ensemble 2","弦乐合奏2","弦樂合奏2"),("Synth Strings 1","合成弦乐1","合成弦樂1"),("Synth Strings 2","合成弦乐2","合成弦樂2"),("Choir Aahs","合唱“啊”","合唱「啊」"),("Voice Oohs","人声“喔”","人聲「喔」"),("Synth Voice","合成人声","合成人聲"),("Orchestra Hit","管弦乐重音","管弦樂重音")]),
 (("Brass","铜管","銅管"), [("Trumpet","小号","小號"),("Trombone","长号","長號"),("Tuba","大号","大號"),("Muted Trumpet","弱音小号","弱音小號"),("French Horn","圆号","圓號"),("Brass Section","铜管组","銅管組"),("Synth Brass 1","合成铜管1","合成銅管1"),("Synth Brass 2","合成铜管2","合成銅管2")]),
 (("Reed","簧管","簧管"), [("Soprano Sax","高音萨克斯","高音薩克斯"),("Alto Sax","中音萨克斯","中音薩克斯"),("Tenor Sax","次中音萨克斯","次中音薩克斯"),("Baritone Sax","上低音萨克斯","上低音薩克斯"),("Oboe","双簧管","雙簧管"),("English Horn","英国管","英國管"),("Bassoon","大管","大管"),("Clarinet","单簧管","單簧管")]),
 (("Pipe","笛类","笛類"), [("Piccolo","短笛","短笛"),("Flute","长笛","長笛"),("Recorder","竖笛","豎笛"),("Pan Flute","排箫","排簫"),("Blown Bottle","吹瓶","吹瓶"),("Shakuhachi","尺八","尺八"),("Whistle","口哨","口哨"),("Ocarina","陶笛","陶笛")]),
 (("Synth Lead","合成主音","合成主音"), [("Square Lead","方波主音","方波主音"),("Saw Lead","锯齿波主音","鋸齒波主音"),("Calliope Lead","汽笛风琴主音","汽笛風琴主音"),("Chiff Lead","吹气主音","吹氣主音"),("Charang Lead","沙朗主音","沙朗主音"),("Voice Lead","人声主音","人聲主音"),("Fifths Lead","五度主音","五度主音"),("Bass and Lead","贝司加主音","貝斯加主音")]),
 (("Synth Pad","合成铺底","合成鋪底"), [("New Age Pad","新世纪铺底","新世紀鋪底"),("Warm Pad","温暖铺底","溫暖鋪底"),("Polysynth Pad","复音合成铺底","複音合成鋪底"),("Choir Pad","合唱铺底","合唱鋪底"),("Bowed Pad","弓弦铺底","弓弦鋪底"),("Metallic Pad","金属铺底","金屬鋪底"),("Halo Pad","光环铺底","光環鋪底"),("Sweep Pad","扫频铺底","掃頻鋪底")]),
 (("Synth Effects","合成效果","合成效果"), [("Rain","雨声","雨聲"),("Soundtrack","电影配乐","電影配樂"),("Crystal","水晶","水晶"),("Atmosphere","氛围","氛圍"),("Brightness","明亮","明亮"),("Goblins","精灵","精靈"),("Echoes","回声","回聲"),("Sci-fi","科幻","科幻")]),
 (("Ethnic","民族乐器","民族樂器"), [("Sitar","西塔琴","西塔琴"),("Banjo","班卓琴","班卓琴"),("Shamisen","三味线","三味線"),("Koto","筝","箏"),("Kalimba","卡林巴","卡林巴"),("Bagpipe","风笛","風笛"),("Fiddle","提琴(民间)","提琴(民間)"),("Shanai","唢呐","嗩吶")]),
 (("Percussive","打击乐","打擊樂"), [("Tinkle Bell","叮当铃","叮噹鈴"),("Agogo","阿哥哥铃","阿哥哥鈴"),("Steel Drums","钢鼓","鋼鼓"),("Woodblock","木鱼","木魚"),("Taiko Drum","太鼓","太鼓"),("Melodic Tom","旋律通鼓","旋律通鼓"),("Synth Drum","合成鼓","合成鼓"),("Reverse Cymbal","反向镲","反向鈸")]),
 (("Sound Effects","音效","音效"), [("Guitar Fret Noise","吉他滑弦声","吉他滑弦聲"),("Breath Noise","呼吸声","呼吸聲"),("Seashore","海浪","海浪"),("Bird Tweet","鸟鸣","鳥鳴"),("Telephone Ring","电话铃","電話鈴"),("Helicopter","直升机","直升機"),("Applause","掌声","掌聲"),("Gunshot","枪声","槍聲")]),
]
drums = [(0,("Standard Kit","标准鼓组","標準鼓組")),(8,("Room Kit","房间鼓组","房間鼓組")),(16,("Power Kit","力量鼓组","力量鼓組")),(24,("Electronic Kit","电子鼓组","電子鼓組")),(25,("Analog Kit","模拟鼓组","模擬鼓組")),(32,("Jazz Kit","爵士鼓组","爵士鼓組")),(40,("Brush Kit","鼓刷鼓组","鼓刷鼓組")),(48,("Orchestra Kit","管弦乐鼓组","管弦樂鼓組")),(56,("Effects Kit","效果鼓组","效果鼓組"))]
drumgroup = ("Drum Kits","鼓组","鼓組")
out = sys.argv[1]
heads = {0:"English", 1:"Simplified Chinese", 2:"Traditional Chinese"}
for li, fname in enumerate(["EQkPatch.ini","CQkPatch.ini","BQkPatch.ini"]):
    lines = ["; Patch names of the dialog library (%s), UTF-8." % heads[li],
             "; Groups in [PatchSection]; each group's entries are \"name,program,bank MSB,bank LSB\".",
             "", "[PatchSection]", "Count=%d" % (len(fam) + 1)]
    for i, (g, _) in enumerate(fam): lines.append("%d=%s" % (i + 1, g[li]))
    lines.append("%d=%s" % (len(fam) + 1, drumgroup[li]))
    prog = 0
    for g, entries in fam:
        lines += ["", "[%s]" % g[li], "Count=%d" % len(entries)]
        for j, e in enumerate(entries):
            lines.append("%d=%s,%d,0,0" % (j + 1, e[li], prog)); prog += 1
    lines += ["", "[%s]" % drumgroup[li], "Count=%d" % len(drums)]
    for j, (p, n) in enumerate(drums):
        lines.append("%d=%s,%d,127,0" % (j + 1, n[li], p))
    open(os.path.join(out, fname), "w", encoding="utf-8").write("\n".join(lines) + "\n")
