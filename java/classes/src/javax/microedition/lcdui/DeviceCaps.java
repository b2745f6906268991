package javax.microedition.lcdui;

/** What the handset's display can do, filled in by the handset. */
final class DeviceCaps {
    int width;
    int height;
    int fullHeight;
    int eraseColor;
    int displayDepth;
    boolean displayIsColor;
    boolean pointerSupported;
    boolean motionSupported;
    boolean repeatSupported;
    boolean isDoubleBuffered;

    private static DeviceCaps caps;

    private DeviceCaps() {
        init();
    }

    static synchronized DeviceCaps get() {
        if (caps == null) {
            caps = new DeviceCaps();
        }
        return caps;
    }

    private native void init();
}
