package javax.microedition.lcdui;

import com.sun.midp.lcdui.Resource;

public class Command {
    public static final int SCREEN = 1;
    public static final int BACK = 2;
    public static final int CANCEL = 3;
    public static final int OK = 4;
    public static final int HELP = 5;
    public static final int STOP = 6;
    public static final int EXIT = 7;
    public static final int ITEM = 8;

    // Ids travel to the soft keys in 20 bits.
    private static final int ID_LIMIT = 1 << 20;
    private static int nextId;

    // Read by the handset's command layer by name.
    private final String label;
    private final int commandType;
    private final int priority;
    private final int id;
    private final boolean isSystemCommand;
    private final boolean doUseLocalizedLabel;
    private final int[] logicalNames;

    public Command(String label, int commandType, int priority) {
        if (label == null) {
            throw new NullPointerException();
        }
        if (commandType < SCREEN || commandType > ITEM) {
            throw new IllegalArgumentException();
        }
        this.label = label;
        this.commandType = commandType;
        this.priority = priority;
        this.id = newId();
        this.isSystemCommand = false;
        this.doUseLocalizedLabel = false;
        this.logicalNames = null;
    }

    // A command of the screens themselves, labelled with a logical text of the handset.
    Command(int logicalText, int commandType, int priority) {
        this.label = Resource.getLogicalText(logicalText);
        this.commandType = commandType;
        this.priority = priority;
        this.id = newId();
        this.isSystemCommand = true;
        this.doUseLocalizedLabel = true;
        this.logicalNames = new int[] {logicalText};
    }

    // Unique among the live commands unless a million newer ones were made meanwhile.
    private static synchronized int newId() {
        int n = nextId;
        nextId = (nextId + 1) % ID_LIMIT;
        return n;
    }

    public String getLabel() {
        return label;
    }

    public int getCommandType() {
        return commandType;
    }

    public int getPriority() {
        return priority;
    }

    int id() {
        return id;
    }

    boolean isSystem() {
        return isSystemCommand;
    }
}
