package javax.microedition.lcdui;

import java.util.Vector;

public abstract class Displayable {
    final Vector commands = new Vector();
    CommandListener listener;
    Display display;

    Displayable() {
    }

    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        synchronized (commands) {
            if (!commands.contains(cmd)) {
                commands.addElement(cmd);
            }
        }
    }

    public void removeCommand(Command cmd) {
        synchronized (commands) {
            commands.removeElement(cmd);
        }
    }

    public boolean isShown() {
        Display d = display;
        return d != null && d.isShowing(this);
    }

    public void setCommandListener(CommandListener l) {
        listener = l;
    }

    // The display calls these around setCurrent; only a Canvas tells its subclass.
    void shown() {
    }

    void hidden() {
    }

    // Draws the whole displayable; the graphics' clip is the area to paint.
    void paintAll(Graphics g) {
    }

    void keyEvent(int kind, int keyCode) {
    }
}
