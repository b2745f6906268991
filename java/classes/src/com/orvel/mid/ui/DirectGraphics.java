package com.orvel.mid.ui;

import javax.microedition.lcdui.Image;

/**
 * Polygons, triangles, the alpha byte and raw pixel transfers of the handset's drawing, beside
 * a Graphics. A manipulation is a rotation (ROTATE_90, ROTATE_180, ROTATE_270, counter-clockwise)
 * plus FLIP_HORIZONTAL and FLIP_VERTICAL, the flips applied before the rotation.
 */
public interface DirectGraphics {
    int FLIP_HORIZONTAL = 0x2000;
    int FLIP_VERTICAL = 0x4000;
    int ROTATE_90 = 90;
    int ROTATE_180 = 180;
    int ROTATE_270 = 270;
    /** One bit per pixel in rows, most significant bit first; scanlength pixels per row. */
    int TYPE_BYTE_1_GRAY = 1;
    /** One bit per pixel in pages of 8 rows, least significant bit at the top; scanlength bytes per page. */
    int TYPE_BYTE_1_GRAY_VERTICAL = -1;

    void drawImage(Image img, int x, int y, int anchor, int manipulation);

    void drawPixels(byte[] pixels, byte[] transparencyMask, int offset, int scanlength, int x, int y, int width,
                    int height, int manipulation, int format);

    void getPixels(byte[] pixels, byte[] transparencyMask, int offset, int scanlength, int x, int y, int width,
                   int height, int format);

    void drawPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    void drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    void fillPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    int getAlphaComponent();

    void setAlphaComponent(int alpha);
}
