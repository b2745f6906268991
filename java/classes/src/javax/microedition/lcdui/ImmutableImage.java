package javax.microedition.lcdui;

/** An image that cannot be drawn on: decoded from PNG data or copied from another image. */
class ImmutableImage extends Image {
    ImmutableImage(byte[] data, int offset, int length) {
        decodeImage(data, offset, length);
    }

    ImmutableImage(Image source) {
        createImmutableCopy(source.getWidth(), source.getHeight(), source);
    }

    private native void decodeImage(byte[] data, int offset, int length);

    private native void createImmutableCopy(int width, int height, Image source);
}
