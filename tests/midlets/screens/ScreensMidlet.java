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
