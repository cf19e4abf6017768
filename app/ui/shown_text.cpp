#include "ui/shown_text.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace td::ui {

namespace {

// Whether `text` is within the bounds as it is (valid UTF-8, few enough characters and lines).
bool fits(std::string_view text, ShownBounds b) {
  if (text.size() <= b.chars && text.find('\n') == std::string_view::npos)
    return g_utf8_validate(text.data(), gssize(text.size()), nullptr);
  if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return false;
  std::size_t chars = 0, lines = 1;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    if (++chars > b.chars) return false;
    if (*p == '\n' && ++lines > b.lines) return false;
  }
  return true;
}

// The bounds a label was given (the defaults when none).
const char kBounds[] = "td-shown-bounds";
ShownBounds boundsOf(GtkLabel* l) {
  auto* b = static_cast<ShownBounds*>(g_object_get_data(G_OBJECT(l), kBounds));
  return b ? *b : ShownBounds{};
}
void setBoundsOf(GtkLabel* l, ShownBounds b) {
  if (b.chars == kMaxShownChars && b.lines == kMaxShownLines && !g_object_get_data(G_OBJECT(l), kBounds)) return;
  g_object_set_data_full(G_OBJECT(l), kBounds, new ShownBounds(b),
                         [](gpointer p) { delete static_cast<ShownBounds*>(p); });
}

// The ellipsis of a kit label: set by us (and taken away when the label wraps), or chosen by the
// code that built the label (then left as it is).
enum class Ellipsis { untouched, ours, chosen };
const char kEllipsis[] = "td-ellipsis";
bool settingOurs = false;

Ellipsis ellipsisOf(GtkLabel* l) { return Ellipsis(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(l), kEllipsis))); }
void setEllipsisOf(GtkLabel* l, Ellipsis e) { g_object_set_data(G_OBJECT(l), kEllipsis, GINT_TO_POINTER(int(e))); }

void setOurEllipsis(GtkLabel* l, PangoEllipsizeMode mode) {
  settingOurs = true;
  gtk_label_set_ellipsize(l, mode);
  settingOurs = false;
}

void onEllipsizeChanged(GtkLabel* l, GParamSpec*, gpointer) {
  if (!settingOurs) setEllipsisOf(l, Ellipsis::chosen);
}

// Wrapping by words and characters, or by characters alone while the text holds a run longer
// than a word (set so by us).
const char kCharWrap[] = "td-char-wrap";
void fitWrapMode(GtkLabel* l) {
  const bool ours = g_object_get_data(G_OBJECT(l), kCharWrap) != nullptr;
  const PangoWrapMode mode = gtk_label_get_line_wrap_mode(l);
  if (mode != PANGO_WRAP_WORD_CHAR && !(ours && mode == PANGO_WRAP_CHAR)) return;
  const bool byChar = holdsRunLongerThan(gtk_label_get_text(l));
  g_object_set_data(G_OBJECT(l), kCharWrap, GINT_TO_POINTER(byChar));
  if (byChar != (mode == PANGO_WRAP_CHAR))
    gtk_label_set_line_wrap_mode(l, byChar ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
}

// A label measures its narrowest width at kNarrowestChars characters a line while its text is
// longer than the kit's default bound (set so by us), else at one.
const char kNarrowest[] = "td-narrowest";
void fitNarrowest(GtkLabel* l) {
  const bool ours = g_object_get_data(G_OBJECT(l), kNarrowest) != nullptr;
  const int chars = gtk_label_get_width_chars(l);
  if (chars != -1 && !(ours && chars == int(kNarrowestChars))) return;
  const char* text = gtk_label_get_text(l);
  const bool narrowest = gtk_label_get_line_wrap(l) && std::strlen(text) > kMaxShownChars &&
                         g_utf8_strlen(text, -1) > glong(kMaxShownChars);
  g_object_set_data(G_OBJECT(l), kNarrowest, GINT_TO_POINTER(narrowest));
  if (narrowest != (chars != -1)) gtk_label_set_width_chars(l, narrowest ? int(kNarrowestChars) : -1);
}

// Ours: one line ellipsized; a wrapping label ellipsized only where its lines are limited (Pango
// ellipsizes a wrapping paragraph to the one line, or to the limit of lines).
void onLayoutChanged(GtkLabel* l, GParamSpec*, gpointer) {
  fitNarrowest(l);
  if (ellipsisOf(l) != Ellipsis::ours) return;
  const bool ellipsize = !gtk_label_get_line_wrap(l) || gtk_label_get_lines(l) > 0;
  setOurEllipsis(l, ellipsize ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
}

// Every text set on the label: one set by any other way than setShownText is cut to fit first.
void onLabelChanged(GtkLabel* label, GParamSpec*, gpointer) {
  static bool cutting = false;
  if (cutting || gtk_label_get_use_markup(label)) return;
  const char* text = gtk_label_get_label(label);
  const ShownBounds bounds = boundsOf(label);
  if (text && !fits(text, bounds)) {
    // Notifies "label" once more, with a text that fits.
    cutting = true;
    gtk_label_set_label(label, shownText(text, bounds).c_str());
    cutting = false;
  }
  fitWrapMode(label);
  fitNarrowest(label);
}

}  // namespace

std::string shownText(std::string_view text, ShownBounds bounds) {
  // A bound of nothing would leave no room for the ellipsis.
  bounds.chars = std::max<std::size_t>(bounds.chars, 1);
  bounds.lines = std::max<std::size_t>(bounds.lines, 1);
  if (fits(text, bounds)) return std::string(text);
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out;
  std::size_t chars = 0, lines = 1;
  bool cut = false;
  for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
    // Room is kept for the ellipsis: what comes out fits as it is.
    if (chars == bounds.chars - 1 || (*p == '\n' && lines == bounds.lines)) {
      cut = true;
      break;
    }
    if (*p == '\n') ++lines;
    out.append(p, std::size_t(g_utf8_next_char(p) - p));
    ++chars;
  }
  g_free(valid);
  if (cut) {
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    out += "\u2026";
  }
  return out;
}

bool holdsRunLongerThan(std::string_view text, std::size_t longest) {
  if (text.size() <= longest) return false;
  const auto chars = static_cast<std::size_t>(g_utf8_strlen(text.data(), gssize(text.size())));
  if (chars <= longest) return false;
  std::vector<PangoLogAttr> attrs(chars + 1);
  pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attrs.data(), int(attrs.size()));
  std::size_t run = 0;
  for (std::size_t i = 0; i < chars; ++i) {
    run = attrs[i].is_line_break ? 1 : run + 1;
    if (run > longest) return true;
  }
  return false;
}

void setShownText(Gtk::Label& label, const std::string& text, bool ellipsize, ShownBounds bounds) {
  GtkLabel* l = label.gobj();
  setBoundsOf(l, bounds);
  if (!g_object_get_data(G_OBJECT(l), "td-shown-text")) {
    g_object_set_data(G_OBJECT(l), "td-shown-text", GINT_TO_POINTER(1));
    if (gtk_label_get_ellipsize(l) != PANGO_ELLIPSIZE_NONE) setEllipsisOf(l, Ellipsis::chosen);
    if (gtk_label_get_line_wrap_mode(l) == PANGO_WRAP_WORD) gtk_label_set_line_wrap_mode(l, PANGO_WRAP_WORD_CHAR);
    g_signal_connect(l, "notify::ellipsize", G_CALLBACK(onEllipsizeChanged), nullptr);
    g_signal_connect(l, "notify::wrap", G_CALLBACK(onLayoutChanged), nullptr);
    g_signal_connect(l, "notify::lines", G_CALLBACK(onLayoutChanged), nullptr);
    g_signal_connect(l, "notify::label", G_CALLBACK(onLabelChanged), nullptr);
  }
  if (ellipsize && ellipsisOf(l) == Ellipsis::untouched && !gtk_label_get_line_wrap(l)) {
    setOurEllipsis(l, PANGO_ELLIPSIZE_END);
    setEllipsisOf(l, Ellipsis::ours);
  }
  gtk_label_set_use_markup(l, FALSE);
  gtk_label_set_text(l, shownText(text, bounds).c_str());
}

}  // namespace td::ui
