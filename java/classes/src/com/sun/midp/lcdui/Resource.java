package com.sun.midp.lcdui;

/** The handset's words for the standard labels, by logical index. */
public final class Resource {
    public static final int CANCEL = 0;
    public static final int OK = 1;
    public static final int BACK = 2;
    public static final int CLEAR = 3;
    public static final int SELECT = 4;
    public static final int STOP = 5;
    public static final int EXIT = 6;
    public static final int HELP = 7;
    public static final int SAVE = 8;
    public static final int DELETE = 9;
    public static final int DONE = 10;
    public static final int EDIT = 11;
    public static final int SEND = 12;
    public static final int MARK = 13;
    public static final int UNMARK = 14;
    public static final int INSERT = 15;
    public static final int EMPTY = 16;

    private Resource() {
    }

    /** The word of the index in the current language; "---" outside 0..16. */
    public static native String getLogicalText(int index);
}
