/*
 * Shows the texts held by list_ as rows, each a stack of a label and an entry of which one is
 * visible. The buttons and row signals call the public steps; these ask list_ to make the change
 * and then bring the widgets into line with its answer. A row's place in the list box is its index
 * in list_.templates(), so a change in the number of texts is followed by reload(). A choice hides
 * the window and is then announced to observers shared by all windows of this class.
 */
#include "ui/inspector/WatermarkTemplateWindow.h"

#include <gtk/gtk.h>

#include <vector>

#include "ui/GuardedSignal.h"

namespace pictova {

namespace {

// Made on first use and shared by the whole process. The pointers are weak, so the list never
// keeps an observer alive: that is up to whoever holds its token.
std::vector<std::weak_ptr<std::function<void()>>>& choiceObservers() {
  static std::vector<std::weak_ptr<std::function<void()>>> observers;
  return observers;
}

void notifyChoice() {
  auto& observers = choiceObservers();
  // Expired entries are cleared out here and not when a token is dropped, so they stay in the list
  // until the next choice.
  std::erase_if(observers, [](const auto& observer) { return observer.expired(); });
  // A copy: an observer may add or drop observers.
  const auto current = observers;
  for (const auto& weak : current) {
    // The lock keeps the function alive while it runs, even if it drops its own token. An observer
    // whose token was dropped earlier in the same round no longer locks and is skipped.
    if (auto observer = weak.lock()) (*observer)();
  }
}

GtkWidget* iconButton(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  // The button has no text of its own, so a screen reader is given the tooltip as its name.
  if (AtkObject* accessible = gtk_widget_get_accessible(button)) atk_object_set_name(accessible, tooltip);
  return button;
}

}  // namespace

std::shared_ptr<void> WatermarkTemplateWindow::observeChoice(std::function<void()> observer) {
  // The token is the function itself, handed out as a void pointer that still destroys it
  // properly. A caller that discards the result ends the observation at once.
  auto token = std::make_shared<std::function<void()>>(std::move(observer));
  choiceObservers().push_back(token);
  return token;
}

// The window is built once and kept hidden between uses. Filling the list comes last because
// reload() ends in updateSelectButton(), which needs both the list box and the Select button.
WatermarkTemplateWindow::WatermarkTemplateWindow(SettingsStore& store) : list_(store) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Watermark Templates");
  gtk_window_set_default_size(GTK_WINDOW(window_), 380, 320);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  // Closing by the title bar only hides the window, so the same widgets can be presented again
  // later.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer) -> gboolean {
                     if (event->keyval != GDK_KEY_Escape) return FALSE;
                     // An edit in progress ends first; the next Escape closes.
                     GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
                     // The entry of a row that shows its label is unmapped by the stack, so a
                     // mapped entry inside this window means a row is being edited.
                     if (focus && GTK_IS_ENTRY(focus) && gtk_widget_get_visible(focus) &&
                         gtk_widget_is_ancestor(focus, window) && gtk_widget_get_mapped(focus)) {
                       gtk_widget_grab_focus(window);
                       return TRUE;
                     }
                     gtk_widget_hide(window);
                     return TRUE;
                   }),
                   nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  GtkWidget* hint = gtk_label_new("Saved watermark texts. {date:yyyy-MM-dd} prints the day of the capture.");
  gtk_label_set_line_wrap(GTK_LABEL(hint), TRUE);
  gtk_label_set_xalign(GTK_LABEL(hint), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(hint), "dim-label");
  gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 0);

  listBox_ = gtk_list_box_new();
  // A single click only selects a row; it takes a double-click or the keyboard to activate one,
  // and that chooses it.
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(listBox_), FALSE);
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(listBox_), GTK_SELECTION_SINGLE);
  onSignal(listBox_, "row-selected", alive_, [this] { updateSelectButton(); });
  onSignal(listBox_, "row-activated", alive_, [this] { choose(); });
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroller), listBox_);
  gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* addButton = iconButton("list-add-symbolic", "Add a text");
  GtkWidget* removeButton = iconButton("list-remove-symbolic", "Remove the selected text");
  GtkWidget* editButton = iconButton("document-edit-symbolic", "Edit the selected text");
  onSignal(addButton, "clicked", alive_, [this] { add(); });
  onSignal(removeButton, "clicked", alive_, [this] { remove(); });
  onSignal(editButton, "clicked", alive_, [this] {
    if (auto row = selectedRow()) edit(*row);
  });
  selectButton_ = gtk_button_new_with_mnemonic("_Select");
  gtk_style_context_add_class(gtk_widget_get_style_context(selectButton_), "suggested-action");
  onSignal(selectButton_, "clicked", alive_, [this] { choose(); });
  gtk_box_pack_start(GTK_BOX(buttons), addButton, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), removeButton, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), editButton, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(buttons), selectButton_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // Shows the contents but not the window, which stays hidden until show().
  gtk_widget_show_all(box);
  reload();
}

WatermarkTemplateWindow::~WatermarkTemplateWindow() {
  *alive_ = false;
  // The flag is lowered first, since destroying the widgets can emit signals whose callbacks hold
  // this.
  gtk_widget_destroy(window_);
}

void WatermarkTemplateWindow::show(GtkWindow* parent) {
  // Without a parent the window keeps the one it was last given.
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
  gtk_window_present(GTK_WINDOW(window_));
}

void WatermarkTemplateWindow::reload() {
  // The selection goes with the old rows, which is why the Select button is brought up to date at
  // the end.
  gtk_container_foreach(GTK_CONTAINER(listBox_), [](GtkWidget* row, gpointer) { gtk_widget_destroy(row); }, nullptr);
  const auto& texts = list_.templates();
  for (std::size_t index = 0; index < texts.size(); ++index) {
    GtkWidget* stack = gtk_stack_new();
    GtkWidget* label = gtk_label_new(texts[index].c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(label, 6);
    GtkWidget* field = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(field), texts[index].c_str());
    gtk_stack_add_named(GTK_STACK(stack), label, "label");
    gtk_stack_add_named(GTK_STACK(stack), field, "field");
    gtk_widget_set_margin_top(stack, 4);
    gtk_widget_set_margin_bottom(stack, 4);
    // The number is fixed in the callback below, so it is right only for this set of rows; adding
    // or removing a text builds new ones.
    const std::size_t row = index;
    auto finish = [this, row, field] {
      GtkWidget* stack = gtk_widget_get_parent(field);
      // Enter and the loss of the focus both come here, often one after the other for the same
      // edit. The first switches to the label, and the second sees that and leaves, so
      // endEditing() runs once per edit.
      if (!stack || g_strcmp0(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "field") != 0) return;
      gtk_stack_set_visible_child_name(GTK_STACK(stack), "label");
      endEditing(row, gtk_entry_get_text(GTK_ENTRY(field)));
    };
    onSignal(field, "activate", alive_, finish);
    // The edit also ends when the field loses the focus; the list is rebuilt after the event.
    g_signal_connect_data(field, "focus-out-event", G_CALLBACK(+[](GtkWidget* field, GdkEvent*, gpointer) -> gboolean {
                            g_signal_emit_by_name(field, "activate");
                            return FALSE;
                          }),
                          nullptr, nullptr, GConnectFlags(0));
    gtk_widget_show_all(stack);
    // A stack only switches to a child that is visible, so this has to follow the show_all above.
    gtk_stack_set_visible_child_name(GTK_STACK(stack), "label");
    // Position -1 appends, which keeps the rows in the order of the texts.
    gtk_list_box_insert(GTK_LIST_BOX(listBox_), stack, -1);
  }
  updateSelectButton();
}

// Goes from the list box row to the stack inside it and then to the entry by its name, so the
// names given in reload() and used here must match.
GtkWidget* WatermarkTemplateWindow::rowField(std::size_t row) const {
  GtkListBoxRow* listRow = gtk_list_box_get_row_at_index(GTK_LIST_BOX(listBox_), static_cast<int>(row));
  if (!listRow) return nullptr;
  GtkWidget* stack = gtk_bin_get_child(GTK_BIN(listRow));
  return stack ? gtk_stack_get_child_by_name(GTK_STACK(stack), "field") : nullptr;
}

std::optional<std::size_t> WatermarkTemplateWindow::selectedRow() const {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(listBox_));
  if (!row) return std::nullopt;
  return static_cast<std::size_t>(gtk_list_box_row_get_index(row));
}

void WatermarkTemplateWindow::selectRow(std::optional<std::size_t> row) {
  // A row past the end gives null and clears the selection, just as no row does.
  GtkListBoxRow* listRow =
      row ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(listBox_), static_cast<int>(*row)) : nullptr;
  if (listRow) gtk_list_box_select_row(GTK_LIST_BOX(listBox_), listRow);
  else gtk_list_box_unselect_all(GTK_LIST_BOX(listBox_));
  updateSelectButton();
}

void WatermarkTemplateWindow::updateSelectButton() {
  // The list judges the selection, including the case of none, so the button is enabled only for a
  // row it accepts.
  gtk_widget_set_sensitive(selectButton_, list_.isValidRow(selectedRow()));
}

void WatermarkTemplateWindow::choose() {
  // A refused choice leaves the window open and tells nobody.
  if (!list_.choose(selectedRow())) return;
  gtk_widget_hide(window_);
  // Last, so that observers run with the choice made and the window already hidden.
  notifyChoice();
}

void WatermarkTemplateWindow::add() {
  const auto row = list_.add();
  if (!row) return;
  // The widgets must exist before edit() looks for the new row's field.
  reload();
  // The new row is edited once the list has been laid out again.
  onIdle(alive_, [this, row = *row] { edit(row); });
}

void WatermarkTemplateWindow::remove() {
  if (!list_.remove(selectedRow())) return;
  reload();
}

void WatermarkTemplateWindow::edit(std::size_t row) {
  GtkWidget* field = rowField(row);
  // The row may be gone by the time an idle call gets here.
  if (!field) return;
  // Selecting the row makes Select and Remove act on the text being edited.
  gtk_list_box_select_row(GTK_LIST_BOX(listBox_), gtk_list_box_get_row_at_index(GTK_LIST_BOX(listBox_), int(row)));
  // The field is switched in before it is given the focus, because a hidden child cannot take it.
  gtk_stack_set_visible_child_name(GTK_STACK(gtk_widget_get_parent(field)), "field");
  gtk_widget_grab_focus(field);
  // The whole text is selected, so typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(field), 0, -1);
}

// The list decides what becomes of the text, and each answer asks for the smallest change to the
// widgets. Saved and restored keep the row in place, and with it the selection; only a dropped
// text needs the rows rebuilt.
void WatermarkTemplateWindow::endEditing(std::size_t row, const std::string& text) {
  switch (list_.endEditing(row, text)) {
    case WatermarkTemplateList::EditEnd::saved:
      // The entry already holds the new text, so only the label has to catch up.
      if (GtkWidget* field = rowField(row)) {
        GtkWidget* label = gtk_stack_get_child_by_name(GTK_STACK(gtk_widget_get_parent(field)), "label");
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
      }
      break;
    case WatermarkTemplateList::EditEnd::restored:
      // The label never showed the refused text, so only the entry is put back to the stored one.
      if (GtkWidget* field = rowField(row)) gtk_entry_set_text(GTK_ENTRY(field), list_.templates()[row].c_str());
      break;
    case WatermarkTemplateList::EditEnd::dropped: {
      // Rebuilt on the next turn: this may run inside the field's own signal.
      onIdle(alive_, [this] { reload(); });
      break;
    }
    case WatermarkTemplateList::EditEnd::ignored: break;
  }
  updateSelectButton();
}

}  // namespace pictova
