package com.sun.midp;

/** What the handset asks the Java side to do at start, and what it leaves for the next start. */
public class CommandState {
    public int status;
    public int initialCommand;
    public int nextCommand;
    public int forceOverwrite;
    public String suiteURL;
    public String suiteStorageName;
    public int runOnce;
    public int autotest;
    public String descriptorName;
    public String midletName;
    public String midletClassName;
    public int logoDisplayed;

    public CommandState() {
    }
}
