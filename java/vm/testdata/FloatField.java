// A field of floating-point type.
public class FloatField {
    static double ratio;
}
