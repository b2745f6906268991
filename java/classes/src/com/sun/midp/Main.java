package com.sun.midp;

import com.sun.midp.midlet.Scheduler;
import com.sun.midp.midletsuite.MIDletSuiteImpl;

/** The class the Java task starts: runs the suite the handset's command state names. */
public class Main {
    private static final int RUN = 8;

    private Main() {
    }

    public static void main(String[] args) {
        CommandState state = new CommandState();
        restoreCommandState(state);
        int status = 0;
        String message = null;
        try {
            startEventHandler();
            if (state.nextCommand == RUN) {
                MIDletSuiteImpl suite = MIDletSuiteImpl.open(state.descriptorName);
                Scheduler.getScheduler().schedule(suite, state.midletClassName);
            }
        } catch (Throwable t) {
            status = 1;
            message = t.toString();
        }
        state.nextCommand = 0;
        saveCommandState(state);
        exitInternal(status, message);
    }

    private static void startEventHandler() throws Exception {
        String name = Configuration.getProperty("com.sun.lcdui.eventHandler");
        if (name != null) {
            Class.forName(name).newInstance();
        }
    }

    private static native void restoreCommandState(CommandState state);

    private static native void saveCommandState(CommandState state);

    private static native void exitInternal(int status, String message);
}
