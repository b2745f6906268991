package javax.microedition.lcdui;

/** An image a Graphics draws on: made white and opaque. */
class MutableImage extends Image {
    MutableImage(int width, int height) {
        createMutableImage(width, height);
    }

    public boolean isMutable() {
        return true;
    }

    private native void createMutableImage(int width, int height);
}
