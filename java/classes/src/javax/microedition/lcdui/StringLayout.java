package javax.microedition.lcdui;

/** The direction of a text as the handset's bidirectional analysis sees it. */
final class StringLayout {
    private StringLayout() {
    }

    static boolean isLeftToRight(String s) {
        return s == null || nativeIsLeftToRightString(s);
    }

    private static native boolean nativeIsLeftToRightString(String s);
}
