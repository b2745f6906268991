/*
 * Describes the dialog's windows as static tables: child widgets, their starting properties, and
 * key tables that turn one event into a run of actions. Commands travel inwards, where a DLG_CMD_
 * row becomes messages to a widget; handset keys and widget events travel outwards, mostly as
 * DLG_EVENT_ messages to the window's owner, which decides what they mean. Widget ids such as
 * DLG_W_TEXT tie the child and key tables together, so both must change in step. The functions at
 * the end hand out pointers or references to these tables, which callers don't own. Only the text
 * entry's property list is writable, and it must be filled before that window opens.
 */
#include "objui/services/dialog_screens.h"

#include <array>

#include "objui/input/abstr_im.h"
#include "objui/input/form_im.h"
#include "objui/input/input_mode_manager.h"
#include "objui/edit/ve_widget.h"
#include "objui/layouts/layouts.h"
#include "objui/layouts/zone_tables.h"
#include "objui/panels/list_panel.h"
#include "objui/services/dialog.h"
#include "objui/services/note_app.h"
#include "objui/widgets/edit_box.h"
#include "objui/widgets/entry_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/scrollbar_widget.h"
#include "objui/widgets/timer_widget.h"

namespace {

// Marks the final action of a run. Each action array here carries it on its last element, so a new
// action goes before that one, or takes the flag over.
constexpr std::uint32_t kLast = ACT_LAST;
// Takes both arguments from the event in place of the constants in the action, which is why
// actions with this flag leave theirs at 0.
constexpr std::uint32_t kArgs12 = ACT_EVENT_A1 | ACT_EVENT_A2;
const LayoutDescriptor kSet8 = {nullptr, 8};
// The text entry's set: the title line, an upper text and the lower text area the input
// methods draw in.
const LayoutDescriptor kSet26 = {nullptr, 26};
// Unlike the two sets above, this one names its layout class. It is used for the rows inside a
// list, not for a whole window.
const LayoutDescriptor kRows = {&ListLayout_Class, 106};

// Actions shared by the screens.
constexpr PanelAction kToLeft[] = {{ACT_OWNER, DLG_EVENT_LEFT, kLast, 0, 0, 0}};
// The owner gets no arguments with these key events; the event number alone tells which key was
// used.
constexpr PanelAction kToRight[] = {{ACT_OWNER, DLG_EVENT_RIGHT, kLast, 0, 0, 0}};
constexpr PanelAction kToBack[] = {{ACT_OWNER, DLG_EVENT_BACK, kLast, 0, 0, 0}};
constexpr PanelAction kToSelect[] = {{ACT_OWNER, DLG_EVENT_SELECT, kLast, 0, 0, 0}};
constexpr PanelAction kToOption[] = {{ACT_OWNER, DLG_EVENT_OPTION, kLast, 0, 0, 0}};
// The sender supplies the property id as first argument and its value as second, so the same
// command can change any property of the label. The invalidate has to follow, or the new value
// would not be drawn by this run.
constexpr PanelAction kSetLeft[] = {{DLG_W_LEFT, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
    {DLG_W_LEFT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
constexpr PanelAction kSetRight[] = {{DLG_W_RIGHT, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
    {DLG_W_RIGHT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// DLG_W_TEXT is the content text in a note, question or wait note, but sits in the title zone of
// the password entry, so there this run changes the title.
constexpr PanelAction kSetText[] = {{DLG_W_TEXT, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
    {DLG_W_TEXT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
constexpr PanelAction kSetDetail[] = {{DLG_W_DETAIL, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
    {DLG_W_DETAIL, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// Here the property is fixed and only the value comes from the event, as its second argument;
// whatever the sender puts in the first is not used.
constexpr PanelAction kScrollSize[] = {{DLG_W_SCROLL, WIDGET_SET_PROPERTY, ACT_EVENT_A2, PROP_SCROLL_COUNT, 0, 0},
    {DLG_W_SCROLL, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
constexpr PanelAction kScrollAt[] = {{DLG_W_SCROLL, WIDGET_SET_PROPERTY, ACT_EVENT_A2, PROP_SCROLL_POSITION, 0, 0},
    {DLG_W_SCROLL, WIDGET_INVALIDATE, kLast, 1, 0, 0}};

// --- note -------------------------------------------------------------------------------------

// The note service owns these windows: it hands the note's property list with its command
// and closes the window on the end event, whose argument is the dialog's result.
constexpr PanelAction kNoteKey[] = {{ACT_OWNER, DLG_EVENT_NOTE_ENDED, kLast, 2, 0, 0}};
// CLEAR ends the note with 1, while kNoteKey, shared by the timer, both soft keys and the select
// key, ends it with 2.
constexpr PanelAction kNoteClear[] = {{ACT_OWNER, DLG_EVENT_NOTE_ENDED, kLast, 1, 0, 0}};
// Hands over a whole property list through the first argument, where kSetText sets a single
// property from two arguments.
constexpr PanelAction kNoteProps[] = {{DLG_W_TEXT, WIDGET_SET_PROPERTIES, ACT_EVENT_A1, 0, 0, 0},
    {DLG_W_TEXT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// The note's time starts and its tone sounds as its window is made.
constexpr PanelAction kNoteStart[] = {{DLG_W_TIMER, TIMER_START, 0, 0, 0, 0}, {DLG_W_TONE, SOUND_PLAY, kLast, 0, 0, 0}};
// The second column says where an event must come from: a command, the window itself, a child
// widget or the handset. KEY_ENTRY_LAST is combined into that column on the closing row, so new
// rows belong above it.
constexpr PanelKeyEntry kNoteKeys[] = {
    {NOTE_CMD_PROPERTIES, PANEL_SUB_COMMAND, kNoteProps},
    {PANEL_EVENT_CREATED, PANEL_SUB_OWN, kNoteStart},
    {TIMER_EVENT_FIRST, DLG_W_TIMER, kNoteKey},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET, kNoteClear},
    {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kNoteKey},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kNoteKey},
    {PANEL_KEY_DOWN | DLG_KEY_SELECT, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kNoteKey},
};
// Milliseconds, indexed by the row from note_row and not by the style itself: style 3 uses row 2,
// and style 2 falls to row 3.
constexpr std::array<std::uint32_t, 4> kNoteMs = {3000, 1500, 3000, 3000};  // styles 0, 1, 3, others

// A property list starts with its length in words, counting that word too. A wide property takes
// two words, id then value, so this list is 1 + 2 = 3; a packed one holds both in one word. Change
// the count whenever an entry is added. The text stays 0 until a command sets it.
const PropWord kEmptyText[] = {3, prop_wide(PROP_TEXT), 0};
// One list per note row, differing only in the time: count, wide id, milliseconds and one packed
// word make 4. The timer is enabled here but gets its start from kNoteStart when the window is
// created.
const PropWord kNoteTimers[4][4] = {
    {4, prop_wide(PROP_TIMER_FIRST), kNoteMs[0], prop_packed(PROP_ENABLED, 1)},
    {4, prop_wide(PROP_TIMER_FIRST), kNoteMs[1], prop_packed(PROP_ENABLED, 1)},
    {4, prop_wide(PROP_TIMER_FIRST), kNoteMs[2], prop_packed(PROP_ENABLED, 1)},
    {4, prop_wide(PROP_TIMER_FIRST), kNoteMs[3], prop_packed(PROP_ENABLED, 1)},
};
// Folds a style into a row from 0 to 3. Any style other than 0, 1 or 3 gives row 3, so an unknown
// value still indexes the four-row tables within bounds.
std::size_t note_row(std::uint8_t style) { return style == 0 ? 0 : style == 1 ? 1 : style == 3 ? 2 : 3; }
// Their tones, in the same order; 64 is silence.
constexpr std::array<std::uint16_t, 4> kNoteTones = {13, SOUND_SILENCE, 8, 6};
// Must keep the row order of note_row: style 1 takes row 1 and is silent, style 3 takes row 2 and
// gets tone 8, style 2 takes row 3 and gets tone 6.
const PropWord kNoteTonesProps[4][2] = {{2, prop_packed(PROP_SOUND_TONE, kNoteTones[0])},
                                        {2, prop_packed(PROP_SOUND_TONE, kNoteTones[1])},
                                        {2, prop_packed(PROP_SOUND_TONE, kNoteTones[2])},
                                        {2, prop_packed(PROP_SOUND_TONE, kNoteTones[3])}};

// The row number picks only the timer and tone lists. SCREEN_RECORD_LAST shares the zone field and
// closes the child list, so it must stay on the last record.
#define NOTE_CHILDREN(i)                                                                  \
  {{DLG_W_TEXT, &LabelWidget_Class.base, ZONE_CONTENT, kEmptyText, nullptr, 0},           \
   {DLG_W_TIMER, &TimerWidget_Class.base, 0, kNoteTimers[i], nullptr, 0},                 \
   {DLG_W_TONE, &SoundWidget_Class.base, SCREEN_RECORD_LAST, kNoteTonesProps[i], nullptr, 0}}
// The widget ids are the same in all four rows, which lets a single key table serve every style.
const ScreenRecord kNoteChildren[4][3] = {NOTE_CHILDREN(0), NOTE_CHILDREN(1), NOTE_CHILDREN(2), NOTE_CHILDREN(3)};
#undef NOTE_CHILDREN
// Indexed by note_row like the tables above; a new row has to be added to the times, tones,
// children and descriptions together.
const PanelDescription kNotes[4] = {{kNoteChildren[0], kNoteKeys, &kSet8},
                                    {kNoteChildren[1], kNoteKeys, &kSet8},
                                    {kNoteChildren[2], kNoteKeys, &kSet8},
                                    {kNoteChildren[3], kNoteKeys, &kSet8}};

// --- question, messages and the wait note ----------------------------------------------------

const PropWord kShortText[] = {4, prop_wide(PROP_TEXT), 0, prop_packed(PROP_MAX_LINES, 4)};
// Also used by the wait note. The texts start empty and are filled by the LEFT, RIGHT and TEXT
// commands.
const ScreenRecord kQuestionChildren[] = {
    {DLG_W_TEXT, &LabelWidget_Class.base, ZONE_CONTENT, kEmptyText, nullptr, 0},
    {DLG_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {DLG_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, kEmptyText, nullptr, 0}};
// Differs from the question's children only in the limit of 4 lines on the text. The ids are
// equal, so kQuestionKeys works for both.
const ScreenRecord kShortChildren[] = {
    {DLG_W_TEXT, &LabelWidget_Class.base, ZONE_CONTENT, kShortText, nullptr, 0},
    {DLG_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {DLG_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, kEmptyText, nullptr, 0}};
// The keys only report to the owner; no row here closes the window.
constexpr PanelKeyEntry kQuestionKeys[] = {
    {DLG_CMD_LEFT, PANEL_SUB_COMMAND, kSetLeft},
    {DLG_CMD_RIGHT, PANEL_SUB_COMMAND, kSetRight},
    {DLG_CMD_TEXT, PANEL_SUB_COMMAND, kSetText},
    {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kToLeft},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kToRight},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToBack},
};
const PanelDescription kQuestion = {kQuestionChildren, kQuestionKeys, &kSet8};
const PanelDescription kShortMessage = {kShortChildren, kQuestionKeys, &kSet8};

// Has no soft-key rows, so those keys send the owner nothing from this table even when labels are
// shown; CLEAR is the one key that does.
constexpr PanelKeyEntry kWaitKeys[] = {
    {DLG_CMD_LEFT, PANEL_SUB_COMMAND, kSetLeft},
    {DLG_CMD_RIGHT, PANEL_SUB_COMMAND, kSetRight},
    {DLG_CMD_TEXT, PANEL_SUB_COMMAND, kSetText},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToBack},
};
const PanelDescription kWait = {kQuestionChildren, kWaitKeys, &kSet8};

// --- text and password entry -----------------------------------------------------------------

const EditBoxParameters kEntryBox = {static_cast<std::uint16_t>(DIALOG_ENTRY_CHARS - 1), 0, nullptr};
// An empty property list still needs its length word, which counts itself and so is 1.
const PropWord kNoProps[] = {1};
const PropWord kCounterProps[] = {4, prop_wide(PROP_TEXT), 0, prop_packed(PROP_ALIGN, 2)};
// The first argument is the text itself, unlike the label commands, where it is a property id.
constexpr PanelAction kInitial[] = {{DLG_W_EDIT, EDITBOX_SET_TEXT, ACT_EVENT_A1, 0, 0, 0},
    {DLG_W_EDIT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// The command carries the counter's text as its first argument.
constexpr PanelAction kCounter[] = {{DLG_W_COUNTER, WIDGET_SET_PROPERTY, ACT_EVENT_A1 | ACT_SWAP_12, 0, PROP_TEXT, 0},
    {DLG_W_COUNTER, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// Shared by the password box and the text editor, whose change events both pass their two
// arguments on unaltered.
constexpr PanelAction kChanged[] = {{ACT_OWNER, DLG_EVENT_CHANGED, kArgs12 | kLast, 0, 0, 0}};
// This event and the emptied one are raised only by the password screen's edit box; the text
// screen reports its edits through kChanged alone.
constexpr PanelAction kNotEmpty[] = {{ACT_OWNER, DLG_EVENT_NOT_EMPTY, kLast, 0, 0, 0}};
constexpr PanelAction kEmptied[] = {{ACT_OWNER, DLG_EVENT_EMPTIED, kLast, 0, 0, 0}};
// Lets a screen accept a command without acting on it: the row exists, but no widget is touched.
constexpr PanelAction kNothing[] = {{ACT_NOTHING, 0, kLast, 0, 0, 0}};

// The password entry: an edit box showing stars (the character just typed in clear until its
// multi-tap ends), fed by the numeric or the letter input widget before it in the child order,
// which turns the keys the window offers its children into characters. The field command
// keeps the widget the request asked for and sets the box's limit to the request's length.
const EntryParameters kDialling = {0};
const EntryParameters kSmallLetters = {1};
// Both input widgets are present until a field command removes one, so that command belongs before
// any typing. The last field carries the address of a parameter record as a word, so those records
// must outlive the window, as static ones do.
const ScreenRecord kPasswordChildren[] = {
    {DLG_W_TEXT, &LabelWidget_Class.base, ZONE_TITLE, kEmptyText, nullptr, 0},
    {DLG_W_NUMERIC, &NumericInputWidget_Class.base, 0, kNoProps, nullptr, obj_word(&kDialling)},
    {DLG_W_ALPHA, &AlphaInputWidget_Class.base, 0, kNoProps, nullptr, obj_word(&kSmallLetters)},
    {DLG_W_EDIT, &EditBoxWidget_Class.base, ZONE_CONTENT, kNoProps, nullptr, obj_word(&kEntryBox)},
    {DLG_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {DLG_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, kEmptyText, nullptr, 0}};
// Removes the letter widget so that only the numeric one turns keys into characters, switches the
// stars on, then takes the limit from the first argument. A request for 8 characters thus replaces
// the 50 given in kEntryBox.
constexpr PanelAction kNumericField[] = {{ACT_SELF, static_cast<std::uint16_t>(PANEL_REMOVE_WIDGET), 0, DLG_W_ALPHA, 0, 0},
                                         {DLG_W_EDIT, EDITBOX_PASSWORD_ON, 0, 0, 0, 0},
                                         {DLG_W_EDIT, EDITBOX_SET_LIMIT, ACT_EVENT_A1 | kLast, 0, 0, 0}};
// The mirror of kNumericField, removing the numeric widget. Send just one of the two commands per
// window: both together would remove both input widgets and leave nothing to feed the box.
constexpr PanelAction kAlphaField[] = {{ACT_SELF, static_cast<std::uint16_t>(PANEL_REMOVE_WIDGET), 0, DLG_W_NUMERIC, 0, 0},
                                       {DLG_W_EDIT, EDITBOX_PASSWORD_ON, 0, 0, 0, 0},
                                       {DLG_W_EDIT, EDITBOX_SET_LIMIT, ACT_EVENT_A1 | kLast, 0, 0, 0}};
// A multi-tap character that became final is hidden with the others.
constexpr PanelAction kHideLast[] = {{DLG_W_EDIT, EDITBOX_SNAPSHOT, 0, 0, 0, 0},
                                     {DLG_W_EDIT, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// The right soft key deletes the character before the cursor; on an empty box the box's
// delete-on-empty event goes back with the right key's answer.
constexpr PanelAction kDeleteOrRight[] = {{DLG_W_EDIT, EDITBOX_DELETE, kLast, 0, 0, 0}};
// The right soft key answers only indirectly. With one character in the box, the first press
// deletes it; the next finds the box empty, and EDITBOX_EVENT_DELETE_EMPTY then sends
// DLG_EVENT_RIGHT. Digit keys have no rows because the input widgets handle them.
constexpr PanelKeyEntry kPasswordKeys[] = {
    {DLG_CMD_LEFT, PANEL_SUB_COMMAND, kSetLeft},
    {DLG_CMD_RIGHT, PANEL_SUB_COMMAND, kSetRight},
    {DLG_CMD_TEXT, PANEL_SUB_COMMAND, kSetText},
    {DLG_CMD_INITIAL_TEXT, PANEL_SUB_COMMAND, kInitial},
    {DLG_CMD_NUMERIC_FIELD, PANEL_SUB_COMMAND, kNumericField},
    {DLG_CMD_ALPHA_FIELD, PANEL_SUB_COMMAND, kAlphaField},
    {EDITBOX_EVENT_CHANGED, DLG_W_EDIT, kChanged},
    {EDITBOX_EVENT_NOT_EMPTY, DLG_W_EDIT, kNotEmpty},
    {EDITBOX_EVENT_EMPTY, DLG_W_EDIT, kEmptied},
    {EDITBOX_EVENT_DELETE_EMPTY, DLG_W_EDIT, kToRight},
    {NUMINPUT_FINAL, DLG_W_NUMERIC, kHideLast},
    {ALPHAINPUT_FINAL, DLG_W_ALPHA, kHideLast},
    {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kToLeft},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kDeleteOrRight},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToBack}};
const PanelDescription kPassword = {kPasswordChildren, kPasswordKeys, &kSet8};

// The text entry: the editor screen of the input framework (edit widget, input-mode manager,
// the input method's panel) with the counter in the title line and the dialog's soft keys. The
// screen claims no zone of its own: its input method shows the title (the editor's soft-key
// text 1) in the upper text zone and the text in the lower one. The
// editor's properties are the request's, set before the window opens (one dialog at a time).
PropWord g_editor_props[] = {9,
                             prop_packed(PROP_EDITOR_KIND, 2),
                             prop_packed(PROP_VE_MAX_LENGTH, DIALOG_ENTRY_CHARS - 1),
                             prop_wide(PROP_FORM_MASK), 0,
                             prop_wide(PROP_EDITOR_TITLE), 0,
                             prop_packed(PROP_EDITOR_C039, 0),
                             prop_packed(PROP_EDITOR_C03E, 0)};
// The edit child is itself a panel, built from kEditorScreen inside this window. It refers to
// g_editor_props by address, so the values dialog_text_screen writes are the ones it is created
// with. The counter label takes the title zone.
const ScreenRecord kEditorChildren[] = {
    {DLG_W_EDIT, &Panel_Class.base, 0, g_editor_props, &kEditorScreen, 0},
    {DLG_W_COUNTER, &LabelWidget_Class.base, ZONE_TITLE, kCounterProps, nullptr, 0},
    {DLG_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {DLG_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT | SCREEN_RECORD_LAST, kEmptyText, nullptr, 0}};
// The initial text reaches the input method, which puts it into the edit widget.
constexpr PanelAction kEditorText[] = {{DLG_W_EDIT, IMM_EVENT_SET_TEXT, ACT_EVENT_A1 | kLast, 0, 0, 0}};
// The right soft key: the dialog hears of it first (it goes back on an empty text), then the
// input method, which deletes the character before the cursor.
constexpr PanelAction kRightOrDelete[] = {{ACT_OWNER, DLG_EVENT_RIGHT, 0, 0, 0, 0},
                                          {ACT_OFFER_KEY, 0, ACT_EVENT_ARGS | kLast, 0, 0, 0}};
// Two commands set the right label, DLG_CMD_RIGHT and DLG_CMD_EDITOR_RIGHT, with the same actions.
// Text changes arrive from the nested editor under its id DLG_W_EDIT, since the window knows the
// editor only as one child.
constexpr PanelKeyEntry kTextKeys[] = {
    {DLG_CMD_LEFT, PANEL_SUB_COMMAND, kSetLeft},
    {DLG_CMD_RIGHT, PANEL_SUB_COMMAND, kSetRight},
    {DLG_CMD_EDITOR_RIGHT, PANEL_SUB_COMMAND, kSetRight},
    {DLG_CMD_TEXT, PANEL_SUB_COMMAND, kSetText},
    {DLG_CMD_INITIAL_TEXT, PANEL_SUB_COMMAND, kEditorText},
    {DLG_CMD_SHOW_COUNTER, PANEL_SUB_COMMAND, kCounter},
    {DLG_CMD_EDITOR_READY, PANEL_SUB_COMMAND, kNothing},
    {DLG_CMD_COUNTER_OPTION, PANEL_SUB_COMMAND, kNothing},
    {DLG_CMD_OPTION_MENU, PANEL_SUB_COMMAND, kNothing},
    {IM_EV_TEXT_CHANGED, DLG_W_EDIT, kChanged},
    {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kToLeft},
    {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kRightOrDelete},
    {PANEL_KEY_DOWN | DLG_KEY_OPTION, PANEL_SUB_HANDSET, kToOption},
    {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToBack}};
// The only screen on set 26, which has the upper and lower text areas its input method needs; the
// others use set 8.
const PanelDescription kText = {kEditorChildren, kTextKeys, &kSet26};

// --- lists ------------------------------------------------------------------------------------

const PropWord kListProps[] = {6, prop_packed(PROP_LIST_VIRTUAL, 1), prop_packed(PROP_LIST_HIGHLIGHT, 1),
                               prop_packed(PROP_LIST_MODE, 1), prop_wide(PROP_LIST_LAST), static_cast<PropWord>(-1)};
// The body starts with neither children nor keys of its own: items come at run time through
// LISTPANEL_SET_ITEMS, and the surrounding window handles the keys.
const PanelDescription kListBody = {nullptr, nullptr, &kRows};
// Starts as position 0 of 1; the real values follow with the DLG_CMD_SCROLL_SIZE and
// DLG_CMD_SCROLL_POSITION commands.
const PropWord kScrollProps[] = {3, prop_packed(PROP_SCROLL_POSITION, 0), prop_packed(PROP_SCROLL_COUNT, 1)};
// The lists claim no title zone: their title is the indicator line's, which fills that zone.
const ScreenRecord kListChildren[] = {
    {DLG_W_LIST, &ListPanel_Class.base, ZONE_CONTENT, kListProps, &kListBody, 0},
    {DLG_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {DLG_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT, kEmptyText, nullptr, 0},
    {DLG_W_SCROLL, &ScrollbarWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kScrollProps, nullptr, 0}};
// The single-choice children plus a detail label in the title band, filled through DLG_CMD_DETAIL.
// The shared ids let both lists use the rows of LIST_KEYS.
const ScreenRecord kTwoColumnChildren[] = {
    {DLG_W_LIST, &ListPanel_Class.base, ZONE_CONTENT, kListProps, &kListBody, 0},
    {DLG_W_DETAIL, &LabelWidget_Class.base, ZONE_TITLE_BAND, kEmptyText, nullptr, 0},
    {DLG_W_LEFT, &LabelWidget_Class.base, ZONE_SOFTKEY_LEFT, kEmptyText, nullptr, 0},
    {DLG_W_RIGHT, &LabelWidget_Class.base, ZONE_SOFTKEY_RIGHT, kEmptyText, nullptr, 0},
    {DLG_W_SCROLL, &ScrollbarWidget_Class.base, ZONE_SCROLLBAR | SCREEN_RECORD_LAST, kScrollProps, nullptr, 0}};
// The first argument is the items record, passed straight to the list panel.
constexpr PanelAction kListItems[] = {{DLG_W_LIST, LISTPANEL_SET_ITEMS, ACT_EVENT_A1 | kLast, 0, 0, 0}};
constexpr PanelAction kListMessage[] = {{DLG_W_LIST, LISTPANEL_ITEM_MESSAGE, kArgs12 | kLast, 0, 0, 0}};
// Serves the list size and both focus commands. The command number does not select the property;
// the sender must put the right property id in the first argument.
constexpr PanelAction kListProperty[] = {{DLG_W_LIST, WIDGET_SET_PROPERTY, kArgs12, 0, 0, 0},
    {DLG_W_LIST, WIDGET_INVALIDATE, kLast, 1, 0, 0}};
// Only moves the focus. In the single-choice list the owner learns of the move from the list's own
// LIST_FOCUS_CHANGED event, through kMoved.
constexpr PanelAction kListDown[] = {{DLG_W_LIST, LISTPANEL_MOVE_FOCUS, kLast, 1, 0, 0}};
constexpr PanelAction kListUp[] = {{DLG_W_LIST, LISTPANEL_MOVE_FOCUS, kLast, static_cast<ObjWord>(-1), 0, 0}};
// Moves the focus first and tells the owner second, so the list has been asked to move before the
// owner reacts. The two-column table has no LIST_FOCUS_CHANGED row, which makes this event its
// report of a row change.
constexpr PanelAction kRowDown[] = {{DLG_W_LIST, LISTPANEL_MOVE_FOCUS, 0, 1, 0, 0},
                                    {ACT_OWNER, DLG_EVENT_NEXT_ROW, kLast, 0, 0, 0}};
// The step is -1 cast to the argument's word type; the order is the same as in kRowDown.
constexpr PanelAction kRowUp[] = {{DLG_W_LIST, LISTPANEL_MOVE_FOCUS, 0, static_cast<ObjWord>(-1), 0, 0},
                                  {ACT_OWNER, DLG_EVENT_PREVIOUS_ROW, kLast, 0, 0, 0}};
constexpr PanelAction kAdded[] = {{ACT_OWNER, DLG_EVENT_ITEMS_ADDED, kArgs12 | kLast, 0, 0, 0}};
constexpr PanelAction kMoved[] = {{ACT_OWNER, DLG_EVENT_FOCUS_MOVED, kArgs12 | kLast, 0, 0, 0}};
// The list is set up as virtual and asks for items as it needs them; both arguments of that
// request go to the owner unchanged.
constexpr PanelAction kWanted[] = {{ACT_OWNER, DLG_EVENT_ITEMS_WANTED, kArgs12 | kLast, 0, 0, 0}};
// Rows common to both lists. None carries KEY_ENTRY_LAST and the last has no trailing comma, so
// each table must add a comma and end with a flagged row of its own. Every line but the last needs
// its backslash.
#define LIST_KEYS                                                   \
  {DLG_CMD_LEFT, PANEL_SUB_COMMAND, kSetLeft},                      \
  {DLG_CMD_RIGHT, PANEL_SUB_COMMAND, kSetRight},                    \
  {DLG_CMD_DETAIL, PANEL_SUB_COMMAND, kSetDetail},                  \
  {DLG_CMD_SCROLL_SIZE, PANEL_SUB_COMMAND, kScrollSize},            \
  {DLG_CMD_SCROLL_POSITION, PANEL_SUB_COMMAND, kScrollAt},          \
  {DLG_CMD_LIST_SIZE, PANEL_SUB_COMMAND, kListProperty},            \
  {DLG_CMD_ITEMS, PANEL_SUB_COMMAND, kListItems},                   \
  {DLG_CMD_ITEM_MESSAGE, PANEL_SUB_COMMAND, kListMessage},          \
  {DLG_CMD_LIST_FOCUS, PANEL_SUB_COMMAND, kListProperty},           \
  {DLG_CMD_TWO_COLUMN_FOCUS, PANEL_SUB_COMMAND, kListProperty},     \
  {LIST_ITEMS_WANTED, DLG_W_LIST, kWanted},                         \
  {PANEL_KEY_DOWN | DLG_KEY_LEFT_SOFT, PANEL_SUB_HANDSET, kToLeft}, \
  {PANEL_KEY_DOWN | DLG_KEY_RIGHT_SOFT, PANEL_SUB_HANDSET, kToRight}, \
  {PANEL_KEY_DOWN | DLG_KEY_SELECT, PANEL_SUB_HANDSET, kToSelect},  \
  {PANEL_KEY_DOWN | DLG_KEY_OPTION, PANEL_SUB_HANDSET, kToOption}
// Reports added items and focus changes as the list raises them, so the up and down keys need no
// message to the owner.
constexpr PanelKeyEntry kListKeys[] = {LIST_KEYS,
                                       {LIST_ITEMS_ADDED, DLG_W_LIST, kAdded},
                                       {LIST_FOCUS_CHANGED, DLG_W_LIST, kMoved},
                                       {PANEL_KEY_DOWN | DLG_KEY_DOWN, PANEL_SUB_HANDSET, kListDown},
                                       {PANEL_KEY_DOWN | DLG_KEY_UP, PANEL_SUB_HANDSET, kListUp},
                                       {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToBack}};
// Up and down report to the owner directly here, and the list's added and focus-changed events are
// not passed on.
constexpr PanelKeyEntry kTwoColumnKeys[] = {LIST_KEYS,
                                            {PANEL_KEY_DOWN | DLG_KEY_DOWN, PANEL_SUB_HANDSET, kRowDown},
                                            {PANEL_KEY_DOWN | DLG_KEY_UP, PANEL_SUB_HANDSET, kRowUp},
                                            {PANEL_KEY_DOWN | DLG_KEY_CLEAR, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kToBack}};
#undef LIST_KEYS
const PanelDescription kList = {kListChildren, kListKeys, &kSet8};
const PanelDescription kTwoColumn = {kTwoColumnChildren, kTwoColumnKeys, &kSet8};

// A template for one list row: a single label with id 1, whose text is still to be supplied.
const ScreenRecord kRadioItem = {1, &LabelWidget_Class.base, 0, kEmptyText, nullptr, 0};
// Equal to kRadioItem in every field, so any difference between the two looks has to come from
// elsewhere than this record.
const ScreenRecord kCheckItem = {1, &LabelWidget_Class.base, 0, kEmptyText, nullptr, 0};

}  // namespace

// Reads the same table the timer properties are built from, so the answer matches the time the
// window really runs: 1500 for style 1, 3000 for the rest.
std::uint32_t dialog_note_ms(std::uint8_t style) { return kNoteMs[note_row(style)]; }
const PanelDescription* dialog_note_screen(std::uint8_t style) { return &kNotes[note_row(style)]; }
const PanelDescription* dialog_question_screen() { return &kQuestion; }
const PanelDescription* dialog_short_message_screen() { return &kShortMessage; }
// Fills the shared list by position and returns the one text screen. Words 3 and 5 are the ids of
// the wide mask and title properties, so only their values at 4 and 6 are written; word 0, the
// count, stays 9. Each call replaces every variable value, so nothing remains from the previous
// request. Call it before opening the window, and not for a second entry while one is open.
// Reordering g_editor_props means changing these indices too.
const PanelDescription* dialog_text_screen(const DialogEditorProperties& p) {
  g_editor_props[1] = prop_packed(PROP_EDITOR_KIND, p.kind);
  g_editor_props[2] = prop_packed(PROP_VE_MAX_LENGTH, p.max_length);
  g_editor_props[4] = p.mask;
  g_editor_props[6] = p.title;
  g_editor_props[7] = prop_packed(PROP_EDITOR_C039, p.c039);
  g_editor_props[8] = prop_packed(PROP_EDITOR_C03E, p.c03e);
  return &kText;
}
const PanelDescription* dialog_password_screen() { return &kPassword; }
// The argument is ignored: any value gives the same screen.
const PanelDescription* dialog_list_screen(std::uint16_t) { return &kList; }
const PanelDescription* dialog_two_column_screen() { return &kTwoColumn; }
const PanelDescription* dialog_wait_screen() { return &kWait; }
const ScreenRecord& dialog_radio_item() { return kRadioItem; }
const ScreenRecord& dialog_check_item() { return kCheckItem; }
// Two-column rows use the plain radio label as their template, the same object dialog_radio_item
// returns.
const ScreenRecord& dialog_two_column_item() { return kRadioItem; }
