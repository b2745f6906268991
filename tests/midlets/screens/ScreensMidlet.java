import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.AlertType;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.List;
import javax.microedition.lcdui.Ticker;
import javax.microedition.midlet.MIDlet;

/**
 * The high-level screens in turn, each "Next" command leading on: an implicit list with a
 * ticker (choosing an element shows an alert of 2000 ms over it), an exclusive list, a
 * multiple list, then an alert that waits for its key. With "Screens-Alert" set to a type's
 * name the MIDlet only shows an alert of that type, for ever.
 */
public class ScreensMidlet extends MIDlet implements CommandListener {
    private final Command next = new Command("Next", Command.SCREEN, 1);
    private List implicit;
    private List exclusive;
    private List multiple;
    private Display display;

    protected void startApp() {
        // A suite the command line starts runs before the handset's display is on, and what is
        // drawn then is lost: the first screen waits for it.
        try {
            Thread.sleep(3000);
        } catch (InterruptedException e) {
            // go on
        }
        display = Display.getDisplay(this);
        if ("models".equals(getAppProperty("Screens-Check"))) {
            models();
            notifyDestroyed();
            return;
        }
        String only = getAppProperty("Screens-Alert");
        if (only != null) {
            AlertType type = only.equals("ERROR") ? AlertType.ERROR : only.equals("ALARM") ? AlertType.ALARM : null;
            Alert a = new Alert("Alert", only, null, type);
            a.setTimeout(Alert.FOREVER);
            display.setCurrent(a, new List("After", List.IMPLICIT));
            System.out.println("alert " + only + " shown");
            return;
        }
        implicit = new List("Implicit", List.IMPLICIT, new String[] {"One", "Two", "Three"}, null);
        implicit.setTicker(new Ticker("News"));
        exclusive = new List("Exclusive", List.EXCLUSIVE, new String[] {"A", "B", "C"}, null);
        multiple = new List("Multiple", List.MULTIPLE, new String[] {"X", "Y", "Z"}, null);
        List[] all = {implicit, exclusive, multiple};
        for (int i = 0; i < all.length; i++) {
            all[i].addCommand(next);
            all[i].setCommandListener(this);
        }
        display.setCurrent(implicit);
        System.out.println("implicit shown");
    }

    private static String flags(List l, int length) {
        boolean[] f = new boolean[length];
        int n = l.getSelectedFlags(f);
        StringBuffer b = new StringBuffer();
        b.append(n).append(' ');
        for (int i = 0; i < length; i++) {
            b.append(f[i] ? 'T' : 'F');
        }
        return b.toString();
    }

    private static void say(String name, String value) {
        System.out.println("model " + name + ": " + value);
    }

    private static String thrown(Runnable r) {
        try {
            r.run();
            return "none";
        } catch (RuntimeException e) {
            String n = e.getClass().getName();
            return n.substring(n.lastIndexOf('.') + 1);
        }
    }

    // The selection models and the screens' argument checks, one line each.
    private void models() {
        String[] abc = {"A", "B", "C"};
        List imp = new List(null, List.IMPLICIT, abc, null);
        say("implicit new", imp.getSelectedIndex() + " " + flags(imp, 3));
        final List ex = new List(null, List.EXCLUSIVE, abc, null);
        ex.setSelectedIndex(2, true);
        say("exclusive set 2", ex.getSelectedIndex() + " " + flags(ex, 3));
        ex.setSelectedIndex(2, false);
        say("exclusive unset 2", ex.getSelectedIndex() + " " + flags(ex, 3));
        ex.setSelectedFlags(new boolean[] {false, true, true});
        say("exclusive flags FTT", ex.getSelectedIndex() + " " + flags(ex, 3));
        ex.setSelectedFlags(new boolean[] {false, false, false, true});
        say("exclusive flags FFFT", ex.getSelectedIndex() + " " + flags(ex, 4));
        ex.setSelectedIndex(2, true);
        ex.delete(2);
        say("exclusive delete selected", ex.getSelectedIndex() + " " + flags(ex, 2) + " size " + ex.size());
        final List m = new List(null, List.MULTIPLE, abc, null);
        say("multiple new", m.getSelectedIndex() + " " + flags(m, 3));
        m.setSelectedIndex(0, true);
        m.setSelectedIndex(2, true);
        say("multiple set 0 2", m.getSelectedIndex() + " " + flags(m, 3));
        m.setSelectedFlags(new boolean[] {false, true, false});
        say("multiple flags FTF", flags(m, 5));
        m.insert(0, "Z", null);
        say("multiple insert 0", flags(m, 4) + " " + m.getString(0) + m.getString(2));
        List empty = new List(null, List.EXCLUSIVE);
        say("exclusive empty", empty.getSelectedIndex() + " " + flags(empty, 0));
        empty.append("Only", null);
        say("exclusive first append", empty.getSelectedIndex() + " " + flags(empty, 1));
        say("short flags array", thrown(new Runnable() {
            public void run() {
                m.getSelectedFlags(new boolean[2]);
            }
        }));
        say("null flags array", thrown(new Runnable() {
            public void run() {
                m.setSelectedFlags(null);
            }
        }));
        say("isSelected 3", thrown(new Runnable() {
            public void run() {
                ex.isSelected(3);
            }
        }));
        say("insert at size + 1", thrown(new Runnable() {
            public void run() {
                ex.insert(ex.size() + 1, "x", null);
            }
        }));
        say("append null", thrown(new Runnable() {
            public void run() {
                ex.append(null, null);
            }
        }));
        say("bad type", thrown(new Runnable() {
            public void run() {
                new List("t", 0);
            }
        }));
        final Alert a = new Alert("t");
        say("alert timeouts", Alert.FOREVER + " " + a.getDefaultTimeout() + " " + a.getTimeout());
        say("alert timeout 0", thrown(new Runnable() {
            public void run() {
                a.setTimeout(0);
            }
        }));
        say("alert addCommand", thrown(new Runnable() {
            public void run() {
                a.addCommand(new Command("c", Command.OK, 1));
            }
        }));
        say("alert listener", thrown(new Runnable() {
            public void run() {
                a.setCommandListener(null);
            }
        }));
        say("ticker null", thrown(new Runnable() {
            public void run() {
                new Ticker(null);
            }
        }));
        say("sound without display", thrown(new Runnable() {
            public void run() {
                AlertType.INFO.playSound(null);
            }
        }));
        say("sounds", AlertType.ALARM.playSound(display) + " " + AlertType.CONFIRMATION.playSound(display));
        System.out.println("models done");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void commandAction(Command c, Displayable d) {
        if (c == List.SELECT_COMMAND) {
            int i = implicit.getSelectedIndex();
            System.out.println("selected " + i);
            Alert a = new Alert("Note", "Chosen " + implicit.getString(i), null, AlertType.INFO);
            a.setTimeout(2000);
            display.setCurrent(a, implicit);
        } else if (d == implicit) {
            display.setCurrent(exclusive);
        } else if (d == exclusive) {
            System.out.println("exclusive " + exclusive.getSelectedIndex());
            display.setCurrent(multiple);
        } else if (d == multiple) {
            boolean[] flags = new boolean[4];
            int n = multiple.getSelectedFlags(flags);
            System.out.println("flags " + n + " " + flags[0] + " " + flags[1] + " " + flags[2] + " " + flags[3]);
            Alert a = new Alert("Stop", "Wait for a key", null, AlertType.ERROR);
            a.setTimeout(Alert.FOREVER);
            display.setCurrent(a, multiple);
        }
    }
}
