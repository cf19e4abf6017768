/*
 * Collects one reading task from the user and hands it back only when the input passes validation.
 * Signal handlers in the dialog copy each edit into AddTaskDialogState; handlers whose edit can
 * affect visibility or validity then run update(), which shows the fields of the chosen mode and
 * enables "Tambah". A click on that button asks the state for a NewTask and pops the route with
 * it, and this is the value that showAddTaskDialog waits for. The dialog's initial values must
 * agree with the state's defaults, because the handlers report changes only.
 */
#include "groups/add_task_dialog.h"

#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "mushaf/surah_names.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keys.h"

namespace td {

// The digit check comes first because from_chars alone would accept a leading minus. "007" gives
// 7, "-5" and "1 2" give none, and "9223372036854775808" passes the digit check but is one past
// the int64 maximum, so the conversion reports it.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;  // past int64
  return value;
}

ui::CalendarDate defaultDueDate() { return ui::CalendarDate::today().plusDays(30); }

ui::DatePickerArgs dueDatePickerArgs(const ui::CalendarDate& current) {
  // Today is read once, so both ends of the range are counted from the same day even around
  // midnight.
  const auto today = ui::CalendarDate::today();
  return ui::DatePickerArgs{"Tenggat", today, today.plusDays(400), current};
}

AddTaskDialogState::AddTaskDialogState() : due(defaultDueDate()) {}

bool AddTaskDialogState::valid() const {
  if (!surahMode) {
    // An empty or unparsable text gives no value, and both values are tested before they are
    // dereferenced. "10" to "5" fails on the order, while "604" to "604" is a valid single page.
    const auto s = parseInteger(firstPage), e = parseInteger(lastPage);
    return s && e && *s >= 1 && *e <= 604 && *s <= *e;
  }
  return parseInteger(firstAyah) && parseInteger(lastAyah);
}

// Fills only the fields of the chosen mode and leaves the others unset, so the receiver can tell a
// page task from a surah task by which fields hold values. Text left in the hidden mode's entries
// stays in the state but does not reach the task.
std::optional<NewTask> AddTaskDialogState::result() const {
  if (!valid()) return std::nullopt;
  NewTask t;
  if (!surahMode) {
    t.pageStart = parseInteger(firstPage);
    t.pageEnd = parseInteger(lastPage);
  } else {
    t.surahStart = surahStart;
    t.ayahStart = parseInteger(firstAyah);
    t.surahEnd = surahEnd;
    t.ayahEnd = parseInteger(lastAyah);
  }
  // The end is trimmed before the start: "  a b " becomes "  a b", then two leading spaces are
  // skipped and "a b" remains. A note of spaces only is already empty after the first loop, so the
  // note becomes empty.
  std::string trimmed = note;
  // isspace is undefined for negative values, and the bytes of non-ASCII UTF-8 text are negative
  // where char is signed, hence the unsigned char.
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!trimmed.empty() && space(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
  std::size_t lead = 0;
  while (lead < trimmed.size() && space(static_cast<unsigned char>(trimmed[lead]))) ++lead;
  t.note = trimmed.substr(lead);
  t.due = fmt(due);
  t.tartilRequired = tartilRequired;
  return t;
}

namespace {
// Marks the digit filter's handler, so it can step aside while it inserts the digits itself.
char kDigitsTag;
}  // namespace

// Filters in "insert-text", which runs before the entry's own insertion, so unwanted characters
// never appear in the field. Pasting "12a3" cancels that insertion and inserts "123" in its place.
void acceptDigitsOnly(Gtk::Entry& entry) {
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  GtkEntry* raw = entry.gobj();
  // The address of kDigitsTag is passed as user data purely as an identity for finding this
  // handler again; the callback does not read it.
  g_signal_connect(raw, "insert-text",
                   G_CALLBACK(+[](GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer) {
                     // GTK passes a negative length for NUL-terminated text; otherwise the text
                     // need not end at a NUL and the length decides.
                     const std::string in(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
                     std::string digits;
                     for (char c : in)
                       if (c >= '0' && c <= '9') digits += c;
                     // Text that is already all digits goes on to the normal insertion untouched.
                     if (digits == in) return;
                     // Insert only the digits, once, instead of what was typed or pasted.
                     g_signal_stop_emission_by_name(editable, "insert-text");
                     // With the emission stopped and nothing to insert, the entry and its cursor
                     // stay as they were.
                     if (digits.empty()) return;
                     // The insertion below emits "insert-text" again. Blocking by the tag silences
                     // this filter alone, so other handlers on the entry still see the digits.
                     g_signal_handlers_block_matched(editable, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                     &kDigitsTag);
                     // Passing the caller's position on lets the cursor advance by the digits
                     // really inserted, not by the length of the original text.
                     gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
                     // Blocks are counted, so each one needs this matching unblock; a return
                     // between the two would leave the filter switched off.
                     g_signal_handlers_unblock_matched(editable, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                       &kDigitsTag);
                   }),
                   &kDigitsTag);
}

// ---- Due field ----

DueField::DueField(ui::CalendarDate due, std::function<void(ui::CalendarDate)> changed)
    : due_(due), changed_(std::move(changed)) {
  get_style_context()->add_class("td-outlined");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*Gtk::make_managed<ui::IconView>(ui::icons::calendar, 20, palette::muted), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  texts->pack_start(*ui::styledLabel("Tenggat", AppTheme::textTheme().labelSmall.withColor(palette::muted)),
                    Gtk::PACK_SHRINK);
  text_ = ui::styledLabel(AddTaskDialogState::fmt(due_), AppTheme::textTheme().bodyLarge);
  texts->pack_start(*text_, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  add(*row);
  signal_clicked().connect([this] { spawn(pick(), "[group]"); });
}

// Changes the date and its label without calling changed_. Code that sets the date directly must
// update its own copy; only a date chosen in the picker is reported.
void DueField::setDue(const ui::CalendarDate& due) {
  due_ = due;
  text_->set_text(AddTaskDialogState::fmt(due_));
}

// The field may be destroyed while the picker is open, so after the wait no member may be touched
// until the alive flag has been checked. A dismissed picker leaves the date as it is.
Task<void> DueField::pick() {
  auto* nav = ui::Navigator::of(*this);
  if (!nav) co_return;
  // This local lives in the coroutine, not in the field, so it can still be asked after the field
  // is gone.
  std::weak_ptr<bool> alive = alive_;
  auto asked = ui::showDatePicker(*nav, dueDatePickerArgs(due_));
  const auto picked = co_await asked;
  auto here = alive.lock();
  if (!picked || !here || !*here) co_return;
  setDue(*picked);
  if (changed_) changed_(*picked);
}

// ---- The dialog ----

namespace {

// The entry is managed by its container, so the returned pointer is for use only while that
// container lives.
Gtk::Entry* field(Gtk::Box& into, const std::string& label, bool digits) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* l = ui::styledLabel(label, AppTheme::textTheme().labelMedium.withColor(palette::muted));
  box->pack_start(*l, Gtk::PACK_SHRINK);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->get_style_context()->add_class("td-input");
  ui::setAccessibleName(*entry, label);
  if (digits) acceptDigitsOnly(*entry);
  box->pack_start(*entry, Gtk::PACK_SHRINK);
  into.pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
  return entry;
}

Gtk::ComboBoxText* surahBox() {
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
  // Rows are added in surah order with no heading row, so row index plus one is the surah number.
  // The change handlers in the dialog depend on this.
  for (int n = 1; n <= 114; ++n) {
    auto it = surahArabic.find(n);
    // A left-to-right mark first: the number stays in front of the Arabic name.
    combo->append(std::to_string(n), "\u200E" + std::to_string(n) + ". " + (it != surahArabic.end() ? it->second : ""));
  }
  // The names are cut with an ellipsis when the line is too short for them.
  for (auto* cell : combo->get_cells())
    if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell)) text->property_ellipsize() = Pango::ELLIPSIZE_END;
  // The first row matches the state's initial surah 1, so no change signal is needed to bring them
  // together.
  combo->set_active(0);
  return combo;
}

}  // namespace

AddTaskDialog::AddTaskDialog() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  const TextTheme tt = AppTheme::textTheme();
  get_style_context()->add_class("td-dialog");
  set_size_request(440, -1);
  auto* title = ui::styledLabel("Tambah tugas baca", tt.headlineSmall);
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  // The callback reaches the control through the member when it runs, because mode_ is not yet
  // assigned while the callback is being created.
  mode_ = Gtk::make_managed<ui::TdSegmented<bool>>(std::vector<std::pair<bool, std::string>>{{false, "Halaman"},
                                                                                             {true, "Surat & ayat"}},
                                                   false, [this](const bool& surah) {
                                                     state_.surahMode = surah;
                                                     mode_->setSelected(surah);
                                                     update();
                                                   });
  column->pack_start(*mode_, Gtk::PACK_SHRINK);

  pageFields_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  firstPage_ = field(*pageFields_, "Hal. awal", true);
  lastPage_ = field(*pageFields_, "Hal. akhir", true);
  column->pack_start(*pageFields_, Gtk::PACK_SHRINK);

  surahFields_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  // The pointers are taken by reference so that one helper can fill the members of both rows. Each
  // grid has five equal columns, three for the surah and two for the ayah.
  auto surahRow = [&](const std::string& label, Gtk::ComboBoxText*& combo, Gtk::Entry*& ayah) {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_homogeneous(true);
    grid->set_column_spacing(12);
    grid->set_row_spacing(4);
    grid->attach(*ui::styledLabel(label, tt.labelMedium.withColor(palette::muted)), 0, 0, 3, 1);
    grid->attach(*ui::styledLabel("Ayat", tt.labelMedium.withColor(palette::muted)), 3, 0, 2, 1);
    combo = surahBox();
    combo->set_hexpand(true);
    grid->attach(*combo, 0, 1, 3, 1);
    ayah = Gtk::make_managed<Gtk::Entry>();
    ayah->get_style_context()->add_class("td-input");
    ui::setAccessibleName(*ayah, label + ", ayat");
    ui::setAccessibleName(*combo, label);
    ayah->set_width_chars(4);
    acceptDigitsOnly(*ayah);
    grid->attach(*ayah, 3, 1, 2, 1);
    surahFields_->pack_start(*grid, Gtk::PACK_SHRINK);
  };
  surahRow("Dari surat", firstSurah_, firstAyah_);
  surahRow("Sampai surat", lastSurah_, lastAyah_);
  column->pack_start(*surahFields_, Gtk::PACK_SHRINK);

  // The field keeps its own copy of the date; this callback keeps the state's copy equal to it.
  due_ = Gtk::make_managed<DueField>(state_.due, [this](ui::CalendarDate d) { state_.due = d; });
  column->pack_start(*due_, Gtk::PACK_SHRINK);

  auto* noteBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  note_ = field(*noteBox, "Catatan (opsional)", false);
  column->pack_start(*noteBox, Gtk::PACK_SHRINK);

  auto* tartilRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* tartilTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  tartilTexts->pack_start(*ui::styledLabel("Wajib Mode Tartil", tt.titleSmall), Gtk::PACK_SHRINK);
  auto* line = ui::styledLabel("Bacaan dicek kaidah tajwidnya. Anggota tak bisa mematikannya di tugas ini.",
                               tt.bodySmall.withColor(palette::muted));
  line->set_line_wrap(true);
  line->set_max_width_chars(44);
  tartilTexts->pack_start(*line, Gtk::PACK_SHRINK);
  tartilRow->pack_start(*tartilTexts, Gtk::PACK_EXPAND_WIDGET);
  tartil_ = Gtk::make_managed<Gtk::Switch>();
  ui::setAccessibleName(*tartil_, "Wajib Mode Tartil");
  tartil_->set_valign(Gtk::ALIGN_CENTER);
  tartil_->property_active().signal_changed().connect([this] { state_.tartilRequired = tartil_->get_active(); });
  tartilRow->pack_start(*tartil_, Gtk::PACK_SHRINK);
  column->pack_start(*tartilRow, Gtk::PACK_SHRINK);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The dialog grows with its content up to the maximum height and scrolls vertically beyond that,
  // never sideways.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(520);
  scroll->set_propagate_natural_width(true);
  scroll->add(*column);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  cancel_ = ui::textButton("Batal");
  cancel_->signal_clicked().connect([this] {
    // The navigator is looked up at the click, since the dialog has no parent yet during
    // construction.
    if (auto* nav = ui::Navigator::of(*this)) nav->pop();
  });
  add_ = ui::filledButton("Tambah");
  add_->signal_clicked().connect([this] {
    auto result = state_.result();
    // Input that is not valid keeps the dialog open, independently of the button's sensitivity.
    if (!result) return;
    if (auto* nav = ui::Navigator::of(*this)) nav->pop(*result);
  });
  actions->pack_start(*cancel_, Gtk::PACK_SHRINK);
  actions->pack_start(*add_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);

  // Every change of the input rebuilds what follows it: the "Tambah" button.
  auto bind = [this](Gtk::Entry* entry, std::string AddTaskDialogState::*slot) {
    // Entry and slot are captured by value because the parameters of bind are gone when the signal
    // fires.
    entry->signal_changed().connect([this, entry, slot] {
      state_.*slot = entry->get_text();
      update();
    });
  };
  bind(firstPage_, &AddTaskDialogState::firstPage);
  bind(lastPage_, &AddTaskDialogState::lastPage);
  bind(firstAyah_, &AddTaskDialogState::firstAyah);
  bind(lastAyah_, &AddTaskDialogState::lastAyah);
  bind(note_, &AddTaskDialogState::note);
  ui::markButton(*cancel_, ui::KeyMark::cancel);
  for (Gtk::Entry* e : {firstPage_, lastPage_, firstAyah_, lastAyah_, note_}) ui::submitOnReturn(*e, *add_);
  // Row 113 becomes surah 114. No update() is needed, as validity does not depend on the chosen
  // surah.
  firstSurah_->signal_changed().connect([this] { state_.surahStart = firstSurah_->get_active_row_number() + 1; });
  lastSurah_->signal_changed().connect([this] { state_.surahEnd = lastSurah_->get_active_row_number() + 1; });

  show_all();
  // Must follow show_all(), which reveals both groups of fields; this hides the unused one and
  // disables "Tambah" while the entries are empty.
  update();
}

void AddTaskDialog::update() {
  pageFields_->set_visible(!state_.surahMode);
  surahFields_->set_visible(state_.surahMode);
  add_->set_sensitive(state_.valid());
}

Task<std::optional<NewTask>> showAddTaskDialog(ui::Navigator& nav) {
  // The type given to the route is the one the "Tambah" handler pops, so the two must change
  // together.
  auto route = ui::dialogRoute<NewTask>([](ui::Navigator&) { return std::make_unique<AddTaskDialog>(); });
  auto shown = nav.push(std::move(route));
  co_return co_await shown;
}

}  // namespace td
