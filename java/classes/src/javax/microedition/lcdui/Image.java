package javax.microedition.lcdui;

/** A picture; the screens take one beside their texts. Made by the image natives. */
public class Image {
    Image() {
    }
}
