/*
 * Parses a key script from left to right into a list of events, waits and screen dumps.
 * ParseKeyScript handles plain and UTF-8 characters itself and passes bracketed names to
 * ParseBracket, which builds a KeyStroke and lets PcKey find the pair. Items inside a paste are
 * first parsed like the others, then FoldPaste replaces them with one event. The helpers report
 * trouble as a message, empty on success, and the first message ends the parse with no items.
 */
#include "shell/console/keyscript.h"

#include <cctype>
#include <optional>

#include "shell/console/cp437.h"
#include "shell/console/keys.h"

namespace qu {
namespace {

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

std::optional<BaseKey> NamedKey(std::string_view name) {
  static const struct {
    const char* name;
    BaseKey key;
  } kNames[] = {
      {"enter", BaseKey::Enter}, {"esc", BaseKey::Esc},   {"tab", BaseKey::Tab},     {"bs", BaseKey::Backspace},
      {"del", BaseKey::Delete},  {"ins", BaseKey::Insert}, {"up", BaseKey::Up},       {"down", BaseKey::Down},
      {"left", BaseKey::Left},   {"right", BaseKey::Right}, {"home", BaseKey::Home},  {"end", BaseKey::End},
      {"pgup", BaseKey::PgUp},   {"pgdn", BaseKey::PgDn},  {"f1", BaseKey::F1},       {"f2", BaseKey::F2},
      {"f3", BaseKey::F3},       {"f4", BaseKey::F4},      {"f5", BaseKey::F5},       {"f6", BaseKey::F6},
      {"f7", BaseKey::F7},       {"f8", BaseKey::F8},      {"f9", BaseKey::F9},       {"f10", BaseKey::F10},
      {"f11", BaseKey::F11},     {"f12", BaseKey::F12},
  };
  std::string n = Lower(name);
  for (const auto& e : kNames)
    if (n == e.name) return e.key;
  return std::nullopt;
}

// A decimal number of at most nine digits, nothing else.
std::optional<long> Number(std::string_view s) {
  // Nine digits give at most 999999999, which fits even a 32-bit long, so the sum below can't
  // overflow.
  if (s.empty() || s.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

InputEvent MouseEvent(InputEvent::Kind kind, int row, int col, int button) {
  InputEvent e;
  e.kind = kind;
  e.row = row;
  e.col = col;
  e.button = button;
  return e;
}

ScriptItem EventItem(const InputEvent& e, std::string token) {
  ScriptItem it;
  it.kind = ScriptItem::Kind::Event;
  it.event = e;
  it.token = std::move(token);
  return it;
}

std::string Quoted(std::string_view token) {
  std::string q(1, '"');
  q.append(token);
  q += '"';
  return q;
}

// One bracketed token (without its brackets); items are appended to out.
std::string ParseBracket(std::string_view body, const std::string& token, std::vector<ScriptItem>& out) {
  if (Lower(body) == "dump") {
    ScriptItem it;
    it.kind = ScriptItem::Kind::Dump;
    it.token = token;
    out.push_back(it);
    return {};
  }
  if (StartsWithNoCase(body, "wait:")) {
    auto ms = Number(body.substr(5));
    // Number accepts no sign, so only the upper bound of one day needs a test; it also keeps the
    // value within the int of waitMs.
    if (!ms || *ms > 86400000) return "bad wait " + Quoted(token) + ": milliseconds 0 to 86400000 expected";
    ScriptItem it;
    it.kind = ScriptItem::Kind::Wait;
    it.waitMs = static_cast<int>(*ms);
    it.token = token;
    out.push_back(it);
    return {};
  }
  // The order matters: index m picks the case in the switch below, and for the two clicks it is
  // also the button number, 0 or 1.
  static const char* const kMouse[] = {"click:", "rclick:", "press:", "release:", "move:"};
  for (int m = 0; m < 5; ++m) {
    std::string_view prefix = kMouse[m];
    if (!StartsWithNoCase(body, prefix)) continue;
    std::string_view args = body.substr(prefix.size());
    size_t comma = args.find(',');
    std::optional<long> row, col;
    if (comma != std::string_view::npos) {
      row = Number(args.substr(0, comma));
      // A second comma ends up in this part and makes Number fail, so "click:5,10,3" is refused.
      // Without a comma both values stay empty and give the same message.
      col = Number(args.substr(comma + 1));
    }
    if (!row || !col) return "bad mouse position in " + Quoted(token) + ": ROW,COL expected";
    if (*row < 1 || *row > kRows || *col < 1 || *col > kCols)
      return "mouse position off the screen in " + Quoted(token) + ": rows 1 to 25, columns 1 to 80";
    int r = static_cast<int>(*row), c = static_cast<int>(*col);
    using K = InputEvent::Kind;
    switch (m) {
      case 0:
      case 1:
        // A click becomes two items with the same token, a press and a release at one position.
        out.push_back(EventItem(MouseEvent(K::MouseDown, r, c, m), token));
        out.push_back(EventItem(MouseEvent(K::MouseUp, r, c, m), token));
        break;
      case 2: out.push_back(EventItem(MouseEvent(K::MouseDown, r, c, 0), token)); break;
      case 3: out.push_back(EventItem(MouseEvent(K::MouseUp, r, c, 0), token)); break;
      default: out.push_back(EventItem(MouseEvent(K::MouseMove, r, c, 0), token)); break;
    }
    return {};
  }

  // Modifier prefixes, then the key itself. A prefix is only one when a key
  // follows it, so "<A-->" is Alt with the minus key.
  uint8_t shifts = 0;
  bool ctrl = false, alt = false;
  std::string_view rest = body;
  // Prefixes may come in any order: "C-S-a" loses "C-", then "S-", and leaves "a". The size tests
  // keep at least one character for the key, so "A-" alone is not split and ends as an unknown key
  // name.
  for (;;) {
    if (rest.size() > 3 && StartsWithNoCase(rest, "rs-")) {
      shifts |= kRightShift;
      rest.remove_prefix(3);
    } else if (rest.size() > 2 && StartsWithNoCase(rest, "s-")) {
      shifts |= kLeftShift;
      rest.remove_prefix(2);
    } else if (rest.size() > 2 && StartsWithNoCase(rest, "c-")) {
      ctrl = true;
      rest.remove_prefix(2);
    } else if (rest.size() > 2 && StartsWithNoCase(rest, "a-")) {
      alt = true;
      rest.remove_prefix(2);
    } else {
      break;
    }
  }
  KeyStroke ks;
  if (rest.size() == 1 && rest[0] >= ' ' && rest[0] <= '~') {
    ks.base = BaseKey::Char;
    ks.ch = rest[0];
    // A shifted letter types its capital, as the keyboard would.
    if (shifts && std::isalpha(static_cast<unsigned char>(ks.ch)))
      ks.ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ks.ch)));
  } else if (auto named = NamedKey(rest)) {
    ks.base = *named;
  } else {
    return "unknown key name " + Quoted(token);
  }
  if (shifts) ks.mods |= kModShift;
  // With both shifts held the right-shift mark stays off, because mods can name just one side;
  // e.shifts below still carries both bits.
  if (shifts == kRightShift) ks.mods |= kModRightShift;
  if (ctrl) ks.mods |= kModCtrl;
  if (alt) ks.mods |= kModAlt;
  auto key = PcKey(ks);
  // A well-formed name can still have no pair: "<C-1>" ends here, while "<C-2>" gives (0, 3).
  if (!key) return "no such key on the keyboard: " + Quoted(token);
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.key = *key;
  e.shifts = static_cast<uint8_t>(shifts | (ctrl ? kCtrl : 0) | (alt ? kAlt : 0));
  out.push_back(EventItem(e, token));
  return {};
}

// Decodes one UTF-8 sequence at s[i]; advances i. Nothing when malformed.
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // Lead bytes 0x80 to 0xC1 get length 0: they are continuation bytes or could only begin an
  // overlong form. The 0xE0 test also catches 0xF8 and up, which the next line sets back to 0.
  int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (b >= 0xF8) len = 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  // The mask keeps the payload of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t u = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    u = (u << 6) | (c & 0x3F);
  }
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, such as E0 82 A9 for U+00A9, along with surrogates and values past
  // U+10FFFF. Since i moves only after this test, it still points at the lead byte on failure.
  if (u < kMin[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
  i += len;
  return u;
}

// The character a scripted key stands for inside a paste: text, Enter as
// the line end a terminal pastes, Tab; nothing for any other item.
std::optional<char> PasteChar(const ScriptItem& it) {
  // A modifier rules the key out even if it types text, so "<S-a>" can't be pasted while a plain
  // "A" can.
  if (it.kind != ScriptItem::Kind::Event || it.event.kind != InputEvent::Kind::Key ||
      it.event.shifts != 0)
    return std::nullopt;
  const Key k = it.event.key;
  if (k == Key{13, 28}) return '\r';
  if (k == Key{9, 15}) return '\t';
  // Arrows and function keys have character 0 and Esc has 27, so they yield nothing; CP437 bytes
  // from 0x80 up pass.
  if (k.ch >= 0x20 && k.ch != 0x7F) return static_cast<char>(k.ch);
  return std::nullopt;
}

// The items from `from` on, which came between <Paste> and </Paste>, become
// one paste event, as a terminal's bracketed paste arrives.
std::string FoldPaste(std::vector<ScriptItem>& items, size_t from, const std::string& token) {
  InputEvent e;
  e.kind = InputEvent::Kind::Paste;
  for (size_t k = from; k < items.size(); ++k) {
    auto c = PasteChar(items[k]);
    // The items stay unfolded on this path; the caller's fail clears them.
    if (!c) return "only text, <Enter> and <Tab> can be pasted: " + Quoted(items[k].token);
    e.text += *c;
  }
  items.resize(from);
  // A terminal sends nothing for an empty paste.
  if (!e.text.empty()) items.push_back(EventItem(e, token));
  return {};
}

}  // namespace

KeyScriptParse ParseKeyScript(std::string_view text) {
  KeyScriptParse r;
  size_t i = 0;
  bool inPaste = false;
  size_t pasteFrom = 0;  // inside <Paste>: where its items start
  // Clearing the items means a caller never gets the first part of a script that failed further
  // on.
  auto fail = [&](std::string msg) {
    r.items.clear();
    r.error = std::move(msg);
    return r;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '<') {
      // Must be tested before the search for '>', which would otherwise take "<<" as the start of
      // a name.
      if (i + 1 < text.size() && text[i + 1] == '<') {
        InputEvent e;
        e.kind = InputEvent::Kind::Key;
        e.key = *PcKey(KeyStroke{BaseKey::Char, '<', 0});
        r.items.push_back(EventItem(e, "<<"));
        i += 2;
        continue;
      }
      // The name runs to the first '>', so that character can't be part of a bracketed name.
      size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) {
        std::string_view tail = text.substr(i, 20);
        return fail("unterminated key name " + Quoted(tail) + ": \">\" missing");
      }
      std::string token(text.substr(i, close - i + 1));
      const std::string name = Lower(text.substr(i + 1, close - i - 1));
      std::string err;
      if (name == "paste") {
        if (inPaste) return fail("<Paste> inside a paste: " + Quoted(token));
        inPaste = true;
        // Items between the tags gather at the end of r.items, and this index tells FoldPaste
        // where they begin.
        pasteFrom = r.items.size();
      } else if (name == "/paste") {
        if (!inPaste) return fail("</Paste> without <Paste>");
        err = FoldPaste(r.items, pasteFrom, token);
        inPaste = false;
      } else {
        err = ParseBracket(text.substr(i + 1, close - i - 1), token, r.items);
      }
      if (!err.empty()) return fail(err);
      i = close + 1;
      continue;
    }
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      InputEvent e;
      e.kind = InputEvent::Kind::Key;
      // Without modifiers PcKey has a pair for each character from 0x20 to 0x7E, so the result can
      // be dereferenced. The event's shifts keep their default even for a capital.
      e.key = *PcKey(KeyStroke{BaseKey::Char, c, 0});
      r.items.push_back(EventItem(e, std::string(1, c)));
      ++i;
      continue;
    }
    if (b >= 0x80) {
      size_t start = i;
      auto u = DecodeUtf8(text, i);
      if (!u) return fail("malformed UTF-8 at byte " + std::to_string(start + 1));
      std::string token(text.substr(start, i - start));
      auto byte = UnicodeToCp437(*u);
      // A character that maps to a byte below 0x80 is refused too, so the keys made here, with
      // scan code 0, stay apart from the ASCII ones, which all have a scan code.
      if (!byte || *byte < 0x80) return fail("character " + Quoted(token) + " cannot be typed");
      InputEvent e;
      e.kind = InputEvent::Kind::Key;
      e.key = Key{*byte, 0};
      r.items.push_back(EventItem(e, token));
      continue;
    }
    return fail("control character " + std::to_string(b) + " at byte " + std::to_string(i + 1) +
                " cannot be typed; use a key name");
  }
  if (inPaste) return fail("unterminated <Paste>: </Paste> missing");
  return r;
}

}  // namespace qu
