/*
 * Turns the raw bytes of a terminal into key, mouse and paste events. Feed appends to buf_, and
 * Process takes whole items off its front and queues events, which Next hands out in order. Bytes
 * that may be the start of something longer stay in buf_; the caller asks MsUntilFlush how long to
 * wait and then calls Tick, which settles them. Paste, string and skip modes outlive a single
 * Feed, so their bytes may arrive over several reads. The times passed in must come from one
 * clock, since they are subtracted from each other.
 */
#include "shell/console/keydecoder.h"

#include <algorithm>

#include "shell/console/cp437.h"

namespace qu {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxCsi = 64;             // longer is garbage, not a key
constexpr int64_t kPasteTimeoutMs = 1000;  // a paste whose end never comes
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The second byte of ESC ], ESC P, ESC _ and ESC ^ (OSC, DCS, APC, PM).
bool OpensString(uint8_t c) { return c == ']' || c == 'P' || c == '_' || c == '^'; }
// The same introducers as C1 controls: DCS, OSC, PM, APC.
bool OpensStringC1(uint8_t c) { return c == 0x90 || c == 0x9D || c == 0x9E || c == 0x9F; }
constexpr uint8_t kStringTerminatorC1 = 0x9C;

// Kitty keyboard protocol code points of keys without a character.
enum : uint32_t {
  kKittyCapsLock = 57358,
  kKittyMenu = 57363,
  kKittyKp0 = 57399,
  // The names down to kKittyKpBegin count up from here, so their order matters: kKittyKpDivide is
  // 57410 and kKittyKpBegin 57427.
  kKittyKpDecimal = 57409,
  kKittyKpDivide,
  kKittyKpMultiply,
  kKittyKpSubtract,
  kKittyKpAdd,
  kKittyKpEnter,
  kKittyKpEqual,
  kKittyKpSeparator,
  kKittyKpLeft,
  kKittyKpRight,
  kKittyKpUp,
  kKittyKpDown,
  kKittyKpPageUp,
  kKittyKpPageDown,
  kKittyKpHome,
  kKittyKpEnd,
  kKittyKpInsert,
  kKittyKpDelete,
  kKittyKpBegin,
  kKittyLeftShift = 57441,
  kKittyLeftControl,
  kKittyLeftAlt,
  kKittyLeftSuper,
  kKittyLeftHyper,
  kKittyLeftMeta,
  kKittyRightShift,
  kKittyRightControl,
  kKittyRightAlt,
  kKittyIsoLevel5Shift = 57454,
  kKittyPrivateFirst = 57344,
  kKittyPrivateLast = 63743,
};

// Gives the length a lead byte announces, or 0 for a byte that cannot start a character: a
// continuation byte, 0xC0 and 0xC1 (overlong forms only) and those above 0xF4 (past U+10FFFF).
int Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one complete sequence of n bytes; false when malformed.
bool DecodeUtf8(std::string_view s, int n, uint32_t& cp) {
  // The caller makes sure that s holds n bytes, with n from 1 to 4. For C3 A9 the lead gives 3 and
  // the second byte 0x29, so cp is 3 * 64 + 0x29 = 0xE9.
  uint8_t lead = static_cast<uint8_t>(s[0]);
  cp = (n == 1) ? lead : (n == 2) ? (lead & 0x1F) : (n == 3) ? (lead & 0x0F) : (lead & 0x07);
  for (int i = 1; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest value for each length; E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// What Shift makes of a key on a US keyboard.
char ShiftedUs(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  // The two strings pair up by position, so ';' gives ':'. Other characters come back unchanged,
  // which lets an already shifted '!' or 'A' pass through.
  static constexpr std::string_view kPlain = "`1234567890-=[]\\;',./";
  static constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  size_t i = kPlain.find(c);
  return i == std::string_view::npos ? c : kShifted[i];
}

// Maps the number in CSI n ~ to a key. The function keys have a gap at 16, hence two ranges: 18
// gives F6 + 1 = F7. This needs F1 to F10 to be consecutive in BaseKey. On false b is left unset.
bool TildeKey(int n, BaseKey& b) {
  switch (n) {
    case 1:
    case 7:
      b = BaseKey::Home;
      return true;
    case 2:
      b = BaseKey::Insert;
      return true;
    case 3:
      b = BaseKey::Delete;
      return true;
    case 4:
    case 8:
      b = BaseKey::End;
      return true;
    case 5:
      b = BaseKey::PgUp;
      return true;
    case 6:
      b = BaseKey::PgDn;
      return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      b = static_cast<BaseKey>(static_cast<int>(BaseKey::F1) + n - 11);
      return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      b = static_cast<BaseKey>(static_cast<int>(BaseKey::F6) + n - 17);
      return true;
    case 23:
      b = BaseKey::F11;
      return true;
    case 24:
      b = BaseKey::F12;
      return true;
    default:
      return false;
  }
}

// These final letters mean the same after CSI and SS3, so both parsers use this table. On false b
// is left unset.
bool LetterKey(char f, BaseKey& b) {
  switch (f) {
    case 'A':
      b = BaseKey::Up;
      return true;
    case 'B':
      b = BaseKey::Down;
      return true;
    case 'C':
      b = BaseKey::Right;
      return true;
    case 'D':
      b = BaseKey::Left;
      return true;
    case 'H':
      b = BaseKey::Home;
      return true;
    case 'F':
      b = BaseKey::End;
      return true;
    case 'P':
      b = BaseKey::F1;
      return true;
    case 'Q':
      b = BaseKey::F2;
      return true;
    case 'R':
      b = BaseKey::F3;
      return true;
    case 'S':
      b = BaseKey::F4;
      return true;
    default:
      return false;
  }
}

// CSI parameters: fields split by ';', sub-parameters by ':'; -1 when empty.
struct Params {
  // f[i][j] is sub-parameter j of field i: "1;5:3" gives {{1}, {5, 3}}. Empty text still gives one
  // field holding -1, so Count() is at least 1.
  std::vector<std::vector<long>> f;
  explicit Params(std::string_view s) {
    f.emplace_back();
    long v = -1;
    for (char c : s) {
      if (c >= '0' && c <= '9') {
        v = (v < 0 ? 0 : v) * 10 + (c - '0');
        // Capping after each digit keeps a long run of digits from overflowing.
        if (v > 0x10FFFF) v = 0x10FFFF;
      } else if (c == ':') {
        f.back().push_back(v);
        v = -1;
      } else if (c == ';') {
        f.back().push_back(v);
        f.emplace_back();
        v = -1;
      }
    }
    f.back().push_back(v);
  }
  long Get(size_t i, size_t j, long def) const {
    if (i >= f.size() || j >= f[i].size() || f[i][j] < 0) return def;
    return f[i][j];
  }
  size_t Count() const { return f.size(); }
};

}  // namespace

// Converts UTF-8 to CP437 bytes with CR as the line end. Malformed input is skipped one byte at a
// time, so decoding picks up at the next valid character. Controls other than CR, LF and Tab are
// left out, as are characters without a usable CP437 byte.
std::string Utf8ToCp437Text(std::string_view s) {
  std::string out;
  bool lastCr = false;
  size_t i = 0;
  while (i < s.size()) {
    int n = Utf8Length(static_cast<uint8_t>(s[i]));
    uint32_t cp = 0;
    if (n == 0 || i + n > s.size() || !DecodeUtf8(s.substr(i), n, cp)) {
      ++i;
      continue;
    }
    i += n;
    bool cr = false;
    if (cp == '\r') {
      out += '\r';
      cr = true;
    } else if (cp == '\n') {
      // A LF right after a CR is the second half of one line end: "a\r\nb" gives "a\rb", while
      // "a\n\nb" keeps two line ends.
      if (!lastCr) out += '\r';
    } else if (cp == '\t') {
      out += '\t';
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (cp >= 0x80) {
      auto b = UnicodeToCp437(static_cast<char32_t>(cp));
      // Bytes below 32 show glyphs on screen but read as control keys.
      if (b && *b >= 0x20 && *b != 0x7F) out += static_cast<char>(*b);
    }
    lastCr = cr;
  }
  return out;
}

KeyDecoder::KeyDecoder(int escDelayMs) : escDelayMs_(escDelayMs) {}

// Any other value leaves the setting as it was. ByteKey uses it to tell which of 0x08 and 0x7F is
// plain Backspace; the other one becomes a Ctrl combination.
void KeyDecoder::SetBackspace(std::string_view kbs) {
  if (kbs.size() == 1 && (kbs[0] == 0x08 || kbs[0] == 0x7F)) kbs_ = static_cast<uint8_t>(kbs[0]);
}

void KeyDecoder::AddSequence(std::string_view seq, KeyStroke stroke) {
  // A lone ESC is refused because MatchTable runs before ParseOne and would take the first byte of
  // each escape sequence as that key.
  if (seq.size() < 2 || seq[0] != static_cast<char>(kEsc)) return;
  for (auto& s : table_)
    if (s.bytes == seq) {
      // For the same bytes the last stroke given wins.
      s.stroke = stroke;
      return;
    }
  table_.push_back({std::string(seq), stroke});
  // Longest first, so that MatchTable does not take a short entry where a longer one with the same
  // beginning also matches.
  std::stable_sort(table_.begin(), table_.end(),
                   [](const Seq& a, const Seq& b) { return a.bytes.size() > b.bytes.size(); });
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  if (bytes.empty()) return;
  // Must come before the test below, since it may empty buf_.
  EndStaleString(nowMs);
  // The delay runs from the first waiting byte; further bytes that complete nothing do not restart
  // it.
  if (buf_.empty()) pendingSince_ = nowMs;
  lastFeed_ = nowMs;
  buf_.append(bytes);
  Process(nowMs, false);
}

bool KeyDecoder::ShortPending() const {
  // An ESC inside a string is half of its terminator, not the Esc key.
  if (inString_) return false;
  // An ESC with at most one byte behind it may still be a key press and gets the short delay, as
  // does a cut-off UTF-8 character. More bytes mean a sequence on its way, which gets
  // kLongDelayMs.
  return buf_.empty() || buf_[0] != static_cast<char>(kEsc) || buf_.size() <= 2;
}

// Bytes that come after a string's time-out are input again; the ESC the
// string may have left waiting (the only thing it leaves) goes with it.
void KeyDecoder::EndStaleString(int64_t nowMs) {
  // The time runs from the start of the string, not from its last byte, so a steady stream cannot
  // keep it open.
  if (!inString_ || nowMs - stringSince_ < kStringTimeoutMs) return;
  inString_ = false;
  buf_.clear();
}

void KeyDecoder::Tick(int64_t nowMs) {
  if (inPaste_) {
    if (nowMs - lastFeed_ >= kPasteTimeoutMs) {
      // In paste mode buf_ holds at most a possible beginning of the end marker, which is dropped;
      // the text collected so far is still delivered.
      buf_.clear();
      EndPaste();
    }
    return;
  }
  if (buf_.empty()) return;
  int need = ShortPending() ? escDelayMs_ : kLongDelayMs;
  if (nowMs - pendingSince_ >= need) Process(nowMs, true);
}

// Uses the same delays as Tick, and the two must stay in step: 0 means that Tick would act now, -1
// that nothing is waiting for a time-out.
int KeyDecoder::MsUntilFlush(int64_t nowMs) const {
  int64_t left;
  if (inPaste_)
    left = kPasteTimeoutMs - (nowMs - lastFeed_);
  else if (buf_.empty())
    return -1;
  else
    left = (ShortPending() ? escDelayMs_ : kLongDelayMs) - (nowMs - pendingSince_);
  return left < 0 ? 0 : static_cast<int>(left);
}

bool KeyDecoder::Next(InputEvent& ev) {
  if (events_.empty()) return false;
  ev = std::move(events_.front());
  events_.pop_front();
  return true;
}

// Ctrl and Alt lose their side here, while the two Shifts keep theirs.
uint8_t KeyDecoder::HeldShiftState() const {
  uint8_t s = 0;
  if (heldRightShift_) s |= kRightShift;
  if (heldLeftShift_) s |= kLeftShift;
  if (heldLeftCtrl_ || heldRightCtrl_) s |= kCtrl;
  if (heldLeftAlt_ || heldRightAlt_) s |= kAlt;
  return s;
}

// Tries the modes in a fixed order: open paste, open string, rest of a discarded CSI, table
// entries, then the built-in parser. A pass moves pos on, leaves a mode or breaks, so the loop
// ends. With timedOut set, ParseOne must settle for the bytes it has and does not return NeedMore.
void KeyDecoder::Process(int64_t nowMs, bool timedOut) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    std::string_view s(buf_);
    s.remove_prefix(pos);
    if (inPaste_) {
      size_t e = s.find(kPasteEnd);
      if (e != std::string_view::npos) {
        AppendPaste(s.substr(0, e));
        pos += e + kPasteEnd.size();
        EndPaste();
        continue;
      }
      // Keep back a tail that may be the start of the end marker.
      size_t keep = 0;
      // For "abc" followed by ESC [ 2, keep becomes 3: abc goes to the paste and three bytes wait
      // for the next read. Counting upwards leaves the longest match in keep.
      for (size_t k = 1; k < kPasteEnd.size() && k <= s.size(); ++k)
        if (s.substr(s.size() - k) == kPasteEnd.substr(0, k)) keep = k;
      AppendPaste(s.substr(0, s.size() - keep));
      pos += s.size() - keep;
      break;
    }
    if (inString_) {
      pos += SkipString(s, timedOut);
      // Still inside: everything is taken, or an ESC waits for its backslash.
      if (inString_) break;
      // pos may not have moved, for example when another ESC ended the string, but inString_ is
      // now false, so the next pass reads that byte as ordinary input.
      continue;
    }
    if (skipCsi_) {
      uint8_t c = static_cast<uint8_t>(s[0]);
      if (c >= 0x20 && c <= 0x3F) {
        ++pos;
        continue;
      }
      // A final byte still belongs to the discarded sequence and goes with it; another byte has
      // broken it off and is read below as new input.
      skipCsi_ = false;
      if (c >= 0x40 && c <= 0x7E) {
        ++pos;
        continue;
      }
    }
    size_t used = 0;
    // Table entries come first, so they override the built-in reading of the same bytes.
    if (MatchTable(s, used)) {
      pos += used;
      continue;
    }
    if (ParseOne(s, timedOut, used) == Step::NeedMore) break;
    pos += used;
  }
  if (pos > 0) {
    buf_.erase(0, pos);
    // What is left begins a new item, so it gets a full delay of its own.
    pendingSince_ = nowMs;
  }
}

bool KeyDecoder::MatchTable(std::string_view s, size_t& used) {
  for (const auto& e : table_) {
    if (s.substr(0, e.bytes.size()) == e.bytes) {
      Emit(e.stroke);
      used = e.bytes.size();
      return true;
    }
  }
  return false;
}

// Reads one character at start, which is 1 when an ESC for Alt stands before it; used then counts
// that ESC too. A bad lead byte is dropped with its prefix, and what follows is read afresh.
KeyDecoder::Step KeyDecoder::ParseUtf8(std::string_view s, size_t start, uint8_t mods,
                                       bool timedOut, size_t& used) {
  int n = Utf8Length(static_cast<uint8_t>(s[start]));
  if (n == 0) {
    used = start + 1;
    return Step::Done;
  }
  if (s.size() < start + n) {
    // Each byte so far must continue the character, or it is garbage.
    for (size_t i = start + 1; i < s.size(); ++i)
      if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) {
        used = start + 1;
        return Step::Done;
      }
    if (!timedOut) return Step::NeedMore;
    // A character still cut off at the time-out is dropped without an event.
    used = s.size();
    return Step::Done;
  }
  uint32_t cp = 0;
  if (!DecodeUtf8(s.substr(start), n, cp)) {
    used = start + 1;
    return Step::Done;
  }
  used = start + n;
  CodepointKey(cp, mods, 0);
  return Step::Done;
}

// Reads one item from the front of s, which must not be empty. Done comes with used above 0 even
// when no event results, or Process would not move on; NeedMore leaves the bytes in buf_ for a
// later Feed or Tick.
KeyDecoder::Step KeyDecoder::ParseOne(std::string_view s, bool timedOut, size_t& used) {
  uint8_t b = static_cast<uint8_t>(s[0]);
  // These values also occur as UTF-8 continuation bytes, but there they are taken together with
  // their lead byte and do not come first.
  if (OpensStringC1(b)) {
    StartString();
    used = 1;
    return Step::Done;
  }
  if (b == 0xC2 && s.size() >= 2 && OpensStringC1(static_cast<uint8_t>(s[1]))) {  // in UTF-8
    StartString();
    used = 2;
    return Step::Done;
  }
  if (b != kEsc) {
    if (b < 0x80) {
      ByteKey(b, 0);
      used = 1;
      return Step::Done;
    }
    return ParseUtf8(s, 0, 0, timedOut, used);
  }
  if (s.size() == 1) {
    // ESC may be the Esc key or the first byte of a sequence; only the delay tells them apart.
    if (!timedOut) return Step::NeedMore;
    Emit({BaseKey::Esc, 0, 0});
    used = 1;
    return Step::Done;
  }
  uint8_t c = static_cast<uint8_t>(s[1]);
  if (c == '[') return ParseCsi(s, 2, 0, timedOut, used);
  if (c == 'O') return ParseSs3(s, 2, 0, timedOut, used);
  if (c == kEsc) {
    if (s.size() == 2) {
      if (!timedOut) return Step::NeedMore;
      Emit({BaseKey::Esc, 0, kModAlt});
      used = 2;
      return Step::Done;
    }
    // ESC before a whole sequence: the sequence with Alt.
    if (s[2] == '[') return ParseCsi(s, 3, kModAlt, timedOut, used);
    if (s[2] == 'O') return ParseSs3(s, 3, kModAlt, timedOut, used);
    // The first ESC is a key press by itself; the second stays in buf_ and starts the next item.
    Emit({BaseKey::Esc, 0, 0});
    used = 1;
    return Step::Done;
  }
  // ESC P alone is also Alt-Shift-P, and ESC ] Alt-]: only bytes right
  // behind it make it a string.
  if (OpensString(c)) {
    if (s.size() == 2 && !timedOut) return Step::NeedMore;
    if (s.size() > 2) {
      StartString();
      used = 2;
      return Step::Done;
    }
  }
  if (c < 0x80) {
    // A capital after the Alt prefix is the terminal's only sign of Shift,
    // which Shift+Alt-S and Shift+Alt-X depend on.
    const bool capital = c >= 'A' && c <= 'Z';
    ByteKey(c, static_cast<uint8_t>(capital ? kModAlt | kModShift : kModAlt));
    used = 2;
    return Step::Done;
  }
  return ParseUtf8(s, 1, kModAlt, timedOut, used);
}

// start is the index behind the '[': 2 normally, 3 when a further ESC in front adds Alt. The two
// special forms are tested first, because their '[' or 'M' would otherwise be taken as the final
// byte and the bytes behind it as typed keys.
KeyDecoder::Step KeyDecoder::ParseCsi(std::string_view s, size_t start, uint8_t extraMods,
                                      bool timedOut, size_t& used) {
  size_t i = start;
  if (i >= s.size()) {
    if (!timedOut) return Step::NeedMore;
    ByteKey('[', kModAlt);
    used = s.size();
    return Step::Done;
  }
  if (s[i] == '[') {  // the Linux console's F1..F5
    if (i + 1 >= s.size()) {
      if (!timedOut) return Step::NeedMore;
      used = s.size();
      return Step::Done;
    }
    char f = s[i + 1];
    // The letter counts from F1, so C gives F3; another byte is swallowed without an event.
    if (f >= 'A' && f <= 'E')
      Emit({static_cast<BaseKey>(static_cast<int>(BaseKey::F1) + (f - 'A')), 0, extraMods});
    used = i + 2;
    return Step::Done;
  }
  if (s[i] == 'M') {  // X10 mouse report: three raw bytes follow
    if (s.size() < i + 4) {
      if (!timedOut) return Step::NeedMore;
      used = s.size();
      return Step::Done;
    }
    // The report adds 32 to each value, so byte 33 stands for column or row 1.
    int b = static_cast<uint8_t>(s[i + 1]) - 32;
    int x = static_cast<uint8_t>(s[i + 2]) - 32;
    int y = static_cast<uint8_t>(s[i + 3]) - 32;
    // In this form a release has button bits 3 and does not name the button, so the last one
    // pressed is put back. For the right button lastButton_ is 1, kRawOf gives 2, and Mouse turns
    // 2 into 1 again. Reports with the motion or wheel bit set are no releases.
    if ((b & 3) == 3 && !(b & 32) && !(b & 64)) {
      static constexpr int kRawOf[3] = {0, 2, 1};  // left, right, middle
      Mouse((b & ~3) | kRawOf[lastButton_], x, y, true);
    } else {
      Mouse(b, x, y, false);
    }
    used = i + 4;
    return Step::Done;
  }
  size_t p = i;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  size_t paramEnd = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= s.size()) {
    // A sequence that merely timed out is dropped without setting skipCsi_, so the byte after it
    // counts as new input.
    if (i - start <= kMaxCsi && !timedOut) return Step::NeedMore;
    // Garbage: skip the rest of it as it comes, up to its final byte.
    skipCsi_ = i - start > kMaxCsi;
    used = s.size();
    return Step::Done;
  }
  uint8_t f = static_cast<uint8_t>(s[i]);
  if (f < 0x40 || f > 0x7E) {
    // Broken off: drop what came so far and read the byte afresh.
    used = i;
    return Step::Done;
  }
  used = i + 1;
  // With intermediate bytes, or when too long, the sequence is consumed but not acted on.
  if (paramEnd == i && i - start <= kMaxCsi)
    DispatchCsi(s.substr(p, paramEnd - p), static_cast<char>(f), extraMods);
  return Step::Done;
}

KeyDecoder::Step KeyDecoder::ParseSs3(std::string_view s, size_t start, uint8_t extraMods,
                                      bool timedOut, size_t& used) {
  size_t i = start;
  if (i >= s.size()) {
    if (!timedOut) return Step::NeedMore;
    ByteKey('O', kModAlt);
    used = s.size();
    return Step::Done;
  }
  // A modifier number may stand before the letter: ESC O 5 P is Ctrl-F1. Reading at most three
  // digits keeps the number small.
  int xmods = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3)
    xmods = xmods * 10 + (s[i++] - '0');
  if (i >= s.size()) {
    if (!timedOut) return Step::NeedMore;
    used = s.size();
    return Step::Done;
  }
  char f = s[i];
  used = i + 1;
  uint8_t mods = ModsOf(xmods ? xmods : 1) | extraMods;
  BaseKey b;
  if (LetterKey(f, b)) {
    Emit({b, 0, mods});
  } else if (f == 'M') {
    Emit({BaseKey::Enter, 0, mods});
  } else if (f >= 'j' && f <= 'y') {  // keypad in application mode
    // The letter gives the position: 'p' is 6 places after 'j' and yields '0'.
    static constexpr std::string_view kPad = "*+,-./0123456789";
    Emit({BaseKey::Char, kPad[f - 'j'], mods});
  } else if (f == 'X') {
    Emit({BaseKey::Char, '=', mods});
  }
  return Step::Done;
}

// xmods is one more than a bit mask: 6 gives bits 5, Shift and Ctrl, while 0 and 1 both mean no
// modifier. The number does not tell left from right, so kModRightShift comes from the held flags,
// and only when the right Shift alone is down.
uint8_t KeyDecoder::ModsOf(int xmods) const {
  int bits = xmods > 0 ? xmods - 1 : 0;
  uint8_t m = 0;
  if (bits & 1) m |= kModShift;
  if (bits & 2) m |= kModAlt;
  if (bits & 4) m |= kModCtrl;
  if ((m & kModShift) && heldRightShift_ && !heldLeftShift_) m |= kModRightShift;
  return m;
}

void KeyDecoder::SyncHeld(int xmods) {
  // A key report names the modifiers down; a missed release must not leave
  // one held for ever.
  int bits = xmods > 0 ? xmods - 1 : 0;
  // Flags are cleared here but not set, since the number does not say which side is down.
  if (!(bits & 1)) heldLeftShift_ = heldRightShift_ = false;
  if (!(bits & 2)) heldLeftAlt_ = heldRightAlt_ = false;
  if (!(bits & 4)) heldLeftCtrl_ = heldRightCtrl_ = false;
}

// Acts on one complete CSI sequence. The private marker is split off first, so that a reply ending
// in 'u' is not mistaken for a key report with the same final byte.
void KeyDecoder::DispatchCsi(std::string_view params, char f, uint8_t extraMods) {
  char priv = 0;
  if (!params.empty() &&
      (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?')) {
    priv = params[0];
    params.remove_prefix(1);
  }
  Params p(params);
  if (priv == '<') {
    if ((f == 'M' || f == 'm') && p.Count() >= 3)
      Mouse(static_cast<int>(p.Get(0, 0, 0)), static_cast<int>(p.Get(1, 0, 1)),
            static_cast<int>(p.Get(2, 0, 1)), f == 'm');
    return;
  }
  if (priv == '?') {
    if (f == 'u') {
      // Replies to queries are kept as state and queue no event.
      kittyReply_ = true;
      kittyFlags_ = static_cast<int>(p.Get(0, 0, 0));
    } else if (f == 'c') {
      deviceAttributes_ = true;
    }
    return;
  }
  if (priv) return;
  // Field 1 holds the modifiers and, behind a colon, the event type: "97;5:3" with final u is code
  // 97 with Ctrl, type 3, a release. Both default to 1, a press without modifiers.
  int xmods = static_cast<int>(p.Get(1, 0, 1));
  int eventType = static_cast<int>(p.Get(1, 1, 1));
  BaseKey b;
  switch (f) {
    case '~': {
      long n = p.Get(0, 0, -1);
      if (n == 200) {
        // Process checks inPaste_ on its next pass, so bytes behind the marker in the same read
        // already count as paste text.
        inPaste_ = true;
        paste_.clear();
        return;
      }
      if (n == 27) {  // modifyOtherKeys: CSI 27 ; mods ; code ~
        long code = p.Get(2, 0, -1);
        // CSI 27 ; 5 ; 105 ~ arrives here as 'i' with Ctrl.
        if (code >= 0) CodepointKey(static_cast<uint32_t>(code), ModsOf(xmods) | extraMods, 0);
        return;
      }
      // Only releases are dropped; a repeat counts as another press.
      if (!TildeKey(static_cast<int>(n), b) || eventType == 3) return;
      SyncHeld(xmods);
      Emit({b, 0, static_cast<uint8_t>(ModsOf(xmods) | extraMods)});
      return;
    }
    case 'R':
      // With parameters other than 1;m this is a cursor position report.
      if (p.Count() > 1 && p.Get(0, 0, 1) != 1) return;
      [[fallthrough]];
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
    case 'P':
    case 'Q':
    case 'S':
      if (eventType == 3 || !LetterKey(f, b)) return;
      SyncHeld(xmods);
      Emit({b, 0, static_cast<uint8_t>(ModsOf(xmods) | extraMods)});
      return;
    case 'Z':
      // This final byte itself means Shift-Tab, so Shift is added even when no modifier is sent.
      Emit({BaseKey::Tab, 0, static_cast<uint8_t>(ModsOf(xmods) | kModShift | extraMods)});
      return;
    case 'u': {
      long code = p.Get(0, 0, -1);
      if (code < 0) return;
      KittyKey(static_cast<uint32_t>(code), xmods, eventType, static_cast<uint32_t>(p.Get(2, 0, 0)),
               extraMods);
      return;
    }
    default:
      return;  // focus reports and the like
  }
}

// Reports of Shift, Ctrl and Alt themselves only update the held flags, on press and release
// alike, and return before SyncHeld could clear what they set. For the other keys a release gives
// no event.
void KeyDecoder::KittyKey(uint32_t code, int xmods, int eventType, uint32_t text,
                          uint8_t extraMods) {
  const bool down = eventType != 3;
  switch (code) {
    case kKittyLeftShift:
      heldLeftShift_ = down;
      return;
    case kKittyRightShift:
      heldRightShift_ = down;
      return;
    case kKittyLeftControl:
      heldLeftCtrl_ = down;
      return;
    case kKittyRightControl:
      heldRightCtrl_ = down;
      return;
    case kKittyLeftAlt:
      heldLeftAlt_ = down;
      return;
    case kKittyRightAlt:
      heldRightAlt_ = down;
      return;
    default:
      break;
  }
  // Super, Hyper, Meta, the lock keys and the level shifts give no event. The ranges rely on the
  // numbers in the enum.
  if ((code >= kKittyLeftSuper && code <= kKittyLeftMeta) ||
      (code > kKittyRightAlt && code <= kKittyIsoLevel5Shift) ||
      (code >= kKittyCapsLock && code <= kKittyMenu) || !down)
    return;
  SyncHeld(xmods);
  uint8_t mods = ModsOf(xmods) | extraMods;
  if (code >= kKittyKp0 && code <= kKittyKpDecimal) {
    // With text the pad types a character: kKittyKp0 + 7 gives '7' for text '7', but Home when
    // there is no text.
    if (text) {
      CodepointKey(text, mods, text);
      return;
    }
    // No text: Num Lock is off and the pad moves the cursor.
    int n = static_cast<int>(code - kKittyKp0);
    BaseKey nav;
    switch (n) {
      case 0:
        nav = BaseKey::Insert;
        break;
      case 1:
        nav = BaseKey::End;
        break;
      case 2:
        nav = BaseKey::Down;
        break;
      case 3:
        nav = BaseKey::PgDn;
        break;
      case 4:
        nav = BaseKey::Left;
        break;
      case 6:
        nav = BaseKey::Right;
        break;
      case 7:
        nav = BaseKey::Home;
        break;
      case 8:
        nav = BaseKey::Up;
        break;
      case 9:
        nav = BaseKey::PgUp;
        break;
      case 10:
        nav = BaseKey::Delete;
        break;
      default:
        // The middle key, 5, has no cursor movement and gives no event.
        return;
    }
    Emit({nav, 0, mods});
    return;
  }
  switch (code) {
    case kKittyKpDivide:
      CodepointKey('/', mods, 0);
      return;
    case kKittyKpMultiply:
      CodepointKey('*', mods, 0);
      return;
    case kKittyKpSubtract:
      CodepointKey('-', mods, 0);
      return;
    case kKittyKpAdd:
      CodepointKey('+', mods, 0);
      return;
    case kKittyKpEnter:
      Emit({BaseKey::Enter, 0, mods});
      return;
    case kKittyKpEqual:
      CodepointKey('=', mods, 0);
      return;
    case kKittyKpSeparator:
      CodepointKey(',', mods, 0);
      return;
    case kKittyKpLeft:
      Emit({BaseKey::Left, 0, mods});
      return;
    case kKittyKpRight:
      Emit({BaseKey::Right, 0, mods});
      return;
    case kKittyKpUp:
      Emit({BaseKey::Up, 0, mods});
      return;
    case kKittyKpDown:
      Emit({BaseKey::Down, 0, mods});
      return;
    case kKittyKpPageUp:
      Emit({BaseKey::PgUp, 0, mods});
      return;
    case kKittyKpPageDown:
      Emit({BaseKey::PgDn, 0, mods});
      return;
    case kKittyKpHome:
      Emit({BaseKey::Home, 0, mods});
      return;
    case kKittyKpEnd:
      Emit({BaseKey::End, 0, mods});
      return;
    case kKittyKpInsert:
      Emit({BaseKey::Insert, 0, mods});
      return;
    case kKittyKpDelete:
      Emit({BaseKey::Delete, 0, mods});
      return;
    default:
      break;
  }
  // Remaining functional keys use private code points and must not be looked up as characters.
  if (code >= kKittyPrivateFirst && code <= kKittyPrivateLast) return;
  CodepointKey(code, mods, text);
}

// Turns a code point into an event, for plain UTF-8 input as well as for protocol reports. text is
// the character the key types, or 0 when the report has none.
void KeyDecoder::CodepointKey(uint32_t code, uint8_t mods, uint32_t text) {
  switch (code) {
    case 13:
      Emit({BaseKey::Enter, 0, mods});
      return;
    case 9:
      Emit({BaseKey::Tab, 0, mods});
      return;
    case 27:
      Emit({BaseKey::Esc, 0, mods});
      return;
    case 8:
    case 127:
      Emit({BaseKey::Backspace, 0, mods});
      return;
    default:
      break;
  }
  // With Ctrl or Alt the key counts, not its text. Otherwise printable text wins, which respects
  // the keyboard layout: '2' with Shift and the text '"' gives '"', while without text ShiftedUs
  // makes it '@'.
  const bool command = mods & (kModCtrl | kModAlt);
  if (code >= 32 && code < 127) {
    char c = static_cast<char>(code);
    if (!command && text >= 32 && text < 127)
      c = static_cast<char>(text);
    else if (mods & kModShift)
      c = ShiftedUs(c);
    Emit({BaseKey::Char, c, mods});
    return;
  }
  if (code < 128 || command) return;
  // U+00E9 becomes byte 0x82. Bytes that would read as control keys are refused, as in
  // Utf8ToCp437Text.
  auto b = UnicodeToCp437(static_cast<char32_t>(text >= 128 ? text : code));
  if (!b || *b < 0x20 || *b == 0x7F) return;
  InputEvent ev;
  ev.kind = InputEvent::Kind::Key;
  // The byte goes into the key directly, without the PcKey lookup that Emit makes.
  ev.key = Key{*b, 0};
  ev.shifts = ShiftBitsOf(mods);
  events_.push_back(std::move(ev));
}

// Maps one byte below 0x80 to a stroke. The order of the tests matters: Enter, Tab, Esc and the
// chosen backspace byte must be picked out before the general rule for Ctrl and a letter.
void KeyDecoder::ByteKey(uint8_t b, uint8_t mods) {
  KeyStroke k{BaseKey::Char, 0, mods};
  if (b == 0x0D) {
    k.base = BaseKey::Enter;
  } else if (b == 0x0A) {
    k = {BaseKey::Char, 'j', static_cast<uint8_t>(mods | kModCtrl)};
  } else if (b == 0x09) {
    k.base = BaseKey::Tab;
  } else if (b == kEsc) {
    k.base = BaseKey::Esc;
  } else if (b == kbs_) {
    k.base = BaseKey::Backspace;
  } else if (b == 0x7F) {  // the backspace byte is ^H here
    k = {BaseKey::Backspace, 0, static_cast<uint8_t>(mods | kModCtrl)};
  } else if (b == 0) {
    k = {BaseKey::Char, '@', static_cast<uint8_t>(mods | kModCtrl)};
  } else if (b < 0x1B) {
    // 0x03 gives 'a' + 2 = 'c' with Ctrl. When 0x7F is the backspace byte, 0x08 ends up here as
    // Ctrl-H.
    k = {BaseKey::Char, static_cast<char>('a' + b - 1), static_cast<uint8_t>(mods | kModCtrl)};
  } else if (b < 0x20) {
    static constexpr char kCtl[4] = {'\\', ']', '^', '_'};
    // Only 0x1C to 0x1F get this far, so the index stays within 0 to 3.
    k = {BaseKey::Char, kCtl[b - 0x1C], static_cast<uint8_t>(mods | kModCtrl)};
  } else {
    k.ch = static_cast<char>(b);
  }
  Emit(k);
}

// b carries the button in its two low bits, then Shift (4), Alt (8), Ctrl (16) and motion (32); x
// and y count from 1.
void KeyDecoder::Mouse(int b, int x, int y, bool release) {
  if (b < 0 || (b & (64 | 128))) return;  // wheel and extra buttons
  InputEvent ev;
  ev.shifts = 0;
  if (b & 4) ev.shifts |= (heldRightShift_ && !heldLeftShift_) ? kRightShift : kLeftShift;
  if (b & 8) ev.shifts |= kAlt;
  if (b & 16) ev.shifts |= kCtrl;
  static constexpr int kButtonOf[4] = {0, 2, 1, -1};  // left, middle, right, none
  int button = kButtonOf[b & 3];
  // Must be taken before clamping. Moves and releases are reported at the nearest cell on the
  // screen, so a drag that leaves it still gets its MouseUp.
  const bool inside = x >= 1 && x <= kCols && y >= 1 && y <= kRows;
  ev.col = std::clamp(x, 1, kCols);
  ev.row = std::clamp(y, 1, kRows);
  if (b & 32) {
    ev.kind = InputEvent::Kind::MouseMove;
    ev.button = button;
  } else if (release) {
    ev.kind = InputEvent::Kind::MouseUp;
    ev.button = button < 0 ? lastButton_ : button;
  } else {
    // A press outside the 80 x 25 screen hits nothing.
    if (!inside || button < 0) return;
    ev.kind = InputEvent::Kind::MouseDown;
    ev.button = button;
    lastButton_ = button;
  }
  events_.push_back(std::move(ev));
}

void KeyDecoder::Emit(const KeyStroke& k) {
  auto key = PcKey(k);
  // A stroke for which PcKey has no key is dropped.
  if (!key) return;
  InputEvent ev;
  ev.kind = InputEvent::Kind::Key;
  ev.key = *key;
  ev.shifts = ShiftBitsOf(k.mods);
  events_.push_back(std::move(ev));
}

void KeyDecoder::StartString() {
  inString_ = true;
  // Feed sets lastFeed_ before it parses, so this is when the latest bytes arrived; EndStaleString
  // measures from it.
  stringSince_ = lastFeed_;
  stringBytes_ = 0;
  stringUtf8Left_ = 0;
  stringPrev_ = 0;
}

// Takes the bytes of the string up to and with its end: BEL, ST (ESC and a
// backslash, or 0x9C as a C1 byte or in UTF-8), or CAN or SUB, which cancel
// it. Any other ESC ends it too and starts a sequence of its own. Returns
// how many bytes were taken.
size_t KeyDecoder::SkipString(std::string_view s, bool timedOut) {
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == kEsc) {
      if (i + 1 == s.size()) {
        // The ESC stays in buf_ until the next byte shows whether it is a terminator.
        if (!timedOut) return i;
        inString_ = false;  // the ST whose second half never came
        return i + 1;
      }
      inString_ = false;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
    // At the limit the string is given up, and this byte is read as input.
    if (stringBytes_ == kMaxString) {
      inString_ = false;
      return i;
    }
    // 0x9C may also be a continuation byte: in E2 80 9C one byte is still owed when it comes, so
    // it is text. Behind 0xC2, or with nothing owed, it ends the string.
    const bool terminator =
        c == 0x07 || c == 0x18 || c == 0x1A ||
        (c == kStringTerminatorC1 && (stringPrev_ == 0xC2 || stringUtf8Left_ == 0));
    if (terminator) {
      inString_ = false;
      return i + 1;
    }
    ++stringBytes_;
    if (c >= 0xC2 && c <= 0xF4)
      stringUtf8Left_ = Utf8Length(c) - 1;
    else if (c >= 0x80 && c <= 0xBF && stringUtf8Left_ > 0)
      --stringUtf8Left_;
    else
      stringUtf8Left_ = 0;
    stringPrev_ = c;
  }
  return s.size();
}

void KeyDecoder::AppendPaste(std::string_view s) {
  // Text beyond kMaxPaste is dropped, but Process goes on looking for the end marker.
  if (paste_.size() >= kMaxPaste) return;
  paste_.append(s.substr(0, kMaxPaste - paste_.size()));
}

void KeyDecoder::EndPaste() {
  inPaste_ = false;
  // Converted only at the end, since a character may have been split between two reads.
  std::string text = Utf8ToCp437Text(paste_);
  paste_.clear();
  if (text.empty()) return;
  InputEvent ev;
  ev.kind = InputEvent::Kind::Paste;
  ev.text = std::move(text);
  events_.push_back(std::move(ev));
}

}  // namespace qu
