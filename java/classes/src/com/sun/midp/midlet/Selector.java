package com.sun.midp.midlet;

import com.sun.midp.lcdui.Resource;
import com.sun.midp.midletsuite.MIDletSuiteImpl;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/**
 * The MIDlet chooser of a suite with several MIDlets: a list of the "MIDlet-n" names under the
 * suite's name. The choice is kept (and its name stored for the screens' titles) and the
 * selector ends; the scheduler then runs the chosen MIDlet.
 */
public class Selector extends MIDlet implements CommandListener {
    private final MIDletSuiteImpl suite;
    private final String[] lines;
    private final Command exit = new Command(Resource.getLogicalText(Resource.EXIT), Command.EXIT, 0);
    private List list;
    private String chosen;
    private boolean ended;

    Selector(MIDletSuiteImpl suite, String[] lines) {
        this.suite = suite;
        this.lines = lines;
    }

    /** The "MIDlet-n" lines of the suite from 1 on, while they exist. */
    static String[] midletLines(MIDletSuiteImpl suite) {
        java.util.Vector v = new java.util.Vector();
        for (int n = 1;; n++) {
            String line = suite.getProperty("MIDlet-" + n);
            if (line == null) {
                break;
            }
            v.addElement(line);
        }
        String[] out = new String[v.size()];
        v.copyInto(out);
        return out;
    }

    protected void startApp() {
        if (list == null) {
            String[] names = new String[lines.length];
            for (int i = 0; i < lines.length; i++) {
                names[i] = Scheduler.midletName(lines[i]);
            }
            list = new List(suite.getProperty("MIDlet-Name"), List.IMPLICIT, names, null);
            list.addCommand(exit);
            list.setCommandListener(this);
        }
        Display.getDisplay(this).setCurrent(list);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void commandAction(Command c, Displayable d) {
        if (ended) {
            return;  // the list may still show while the chosen MIDlet starts
        }
        if (c == List.SELECT_COMMAND) {
            int i = list.getSelectedIndex();
            if (i < 0) {
                return;
            }
            chosen = lines[i];
            select(Scheduler.midletName(chosen));
        }
        ended = true;
        notifyDestroyed();
    }

    /** The chosen line, null when the user left. */
    String chosen() {
        return chosen;
    }

    public static void select(String name) {
        storeCurrentMidletName(name);
    }

    private static native void storeCurrentMidletName(String name);
}
