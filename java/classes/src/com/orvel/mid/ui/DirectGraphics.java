package com.orvel.mid.ui;

/** Polygons, triangles and the alpha byte of the handset's drawing, beside a Graphics. */
public interface DirectGraphics {
    void drawPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    void drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    void fillPolygon(int[] xPoints, int xOffset, int[] yPoints, int yOffset, int nPoints, int argbColor);

    void fillTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int argbColor);

    int getAlphaComponent();

    void setAlphaComponent(int alpha);
}
