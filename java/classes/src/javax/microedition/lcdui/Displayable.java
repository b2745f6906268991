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
            if (commands.contains(cmd)) {
                return;
            }
            commands.addElement(cmd);
        }
        commandsChanged();
    }

    public void removeCommand(Command cmd) {
        boolean removed;
        synchronized (commands) {
            removed = commands.removeElement(cmd);
        }
        if (removed) {
            commandsChanged();
        }
    }

    public boolean isShown() {
        Display d = display;
        return d != null && d.isShowing(this);
    }

    public void setCommandListener(CommandListener l) {
        listener = l;
    }

    // The soft keys follow the commands of the screen on show.
    void commandsChanged() {
        Display d = display;
        if (d != null) {
            d.commandsChanged(this);
        }
    }

    // The commands the soft keys get: the MIDlet's, and those a screen adds of its own.
    Command[] commandSet() {
        synchronized (commands) {
            Command[] out = new Command[commands.size()];
            commands.copyInto(out);
            return out;
        }
    }

    // A command of this screen was chosen; on the event thread.
    void commandAction(Command c) {
        CommandListener l = listener;
        if (l != null) {
            l.commandAction(c, this);
        }
    }

    // A timer event came; on the event thread.
    void timerEvent() {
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
