#include "ui/entry_hint.h"

#include "ui/theme.h"

namespace td::ui {

void keepHintVisible(Gtk::Entry& entry) {
  // The hint names the field for a screen reader too, unless the field has a name already.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  const char* name = atk_object_get_name(accessible);
  if ((!name || !*name) && !entry.get_placeholder_text().empty())
    atk_object_set_name(accessible, entry.get_placeholder_text().c_str());
  entry.signal_draw().connect(
      [&entry](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Unfocused, GTK draws the placeholder itself.
        if (!entry.has_focus() || entry.get_text_length() > 0) return false;
        const Glib::ustring hint = entry.get_placeholder_text();
        if (hint.empty()) return false;
        GdkRectangle area{};
        gtk_entry_get_text_area(entry.gobj(), &area);
        // Where the entry draws its (empty) text layout, so the hint sits where GTK puts it.
        int x = 0, y = 0;
        entry.get_layout_offsets(x, y);
        auto layout = entry.create_pango_layout(hint);
        cr->save();
        cr->rectangle(area.x, area.y, area.width, area.height);
        cr->clip();
        const Color c = palette::faint;
        cr->set_source_rgba(c.r(), c.g(), c.b(), c.a());
        cr->move_to(x, y);
        layout->show_in_cairo_context(cr);
        cr->restore();
        return false;
      },
      true);
}

}  // namespace td::ui
