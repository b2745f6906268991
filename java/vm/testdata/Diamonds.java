// Interfaces in a chain of 40 diamonds: D40 reaches D0 along 2^40 paths. An instanceof of an
// interface the class does not implement, and a field or method found only on the last
// branch, must not walk every path.
interface D0 {}
interface L0 extends D0 {}
interface R0 extends D0 {}
interface D1 extends L0, R0 {}
interface L1 extends D1 {}
interface R1 extends D1 {}
interface D2 extends L1, R1 {}
interface L2 extends D2 {}
interface R2 extends D2 {}
interface D3 extends L2, R2 {}
interface L3 extends D3 {}
interface R3 extends D3 {}
interface D4 extends L3, R3 {}
interface L4 extends D4 {}
interface R4 extends D4 {}
interface D5 extends L4, R4 {}
interface L5 extends D5 {}
interface R5 extends D5 {}
interface D6 extends L5, R5 {}
interface L6 extends D6 {}
interface R6 extends D6 {}
interface D7 extends L6, R6 {}
interface L7 extends D7 {}
interface R7 extends D7 {}
interface D8 extends L7, R7 {}
interface L8 extends D8 {}
interface R8 extends D8 {}
interface D9 extends L8, R8 {}
interface L9 extends D9 {}
interface R9 extends D9 {}
interface D10 extends L9, R9 {}
interface L10 extends D10 {}
interface R10 extends D10 {}
interface D11 extends L10, R10 {}
interface L11 extends D11 {}
interface R11 extends D11 {}
interface D12 extends L11, R11 {}
interface L12 extends D12 {}
interface R12 extends D12 {}
interface D13 extends L12, R12 {}
interface L13 extends D13 {}
interface R13 extends D13 {}
interface D14 extends L13, R13 {}
interface L14 extends D14 {}
interface R14 extends D14 {}
interface D15 extends L14, R14 {}
interface L15 extends D15 {}
interface R15 extends D15 {}
interface D16 extends L15, R15 {}
interface L16 extends D16 {}
interface R16 extends D16 {}
interface D17 extends L16, R16 {}
interface L17 extends D17 {}
interface R17 extends D17 {}
interface D18 extends L17, R17 {}
interface L18 extends D18 {}
interface R18 extends D18 {}
interface D19 extends L18, R18 {}
interface L19 extends D19 {}
interface R19 extends D19 {}
interface D20 extends L19, R19 {}
interface L20 extends D20 {}
interface R20 extends D20 {}
interface D21 extends L20, R20 {}
interface L21 extends D21 {}
interface R21 extends D21 {}
interface D22 extends L21, R21 {}
interface L22 extends D22 {}
interface R22 extends D22 {}
interface D23 extends L22, R22 {}
interface L23 extends D23 {}
interface R23 extends D23 {}
interface D24 extends L23, R23 {}
interface L24 extends D24 {}
interface R24 extends D24 {}
interface D25 extends L24, R24 {}
interface L25 extends D25 {}
interface R25 extends D25 {}
interface D26 extends L25, R25 {}
interface L26 extends D26 {}
interface R26 extends D26 {}
interface D27 extends L26, R26 {}
interface L27 extends D27 {}
interface R27 extends D27 {}
interface D28 extends L27, R27 {}
interface L28 extends D28 {}
interface R28 extends D28 {}
interface D29 extends L28, R28 {}
interface L29 extends D29 {}
interface R29 extends D29 {}
interface D30 extends L29, R29 {}
interface L30 extends D30 {}
interface R30 extends D30 {}
interface D31 extends L30, R30 {}
interface L31 extends D31 {}
interface R31 extends D31 {}
interface D32 extends L31, R31 {}
interface L32 extends D32 {}
interface R32 extends D32 {}
interface D33 extends L32, R32 {}
interface L33 extends D33 {}
interface R33 extends D33 {}
interface D34 extends L33, R33 {}
interface L34 extends D34 {}
interface R34 extends D34 {}
interface D35 extends L34, R34 {}
interface L35 extends D35 {}
interface R35 extends D35 {}
interface D36 extends L35, R35 {}
interface L36 extends D36 {}
interface R36 extends D36 {}
interface D37 extends L36, R36 {}
interface L37 extends D37 {}
interface R37 extends D37 {}
interface D38 extends L37, R37 {}
interface L38 extends D38 {}
interface R38 extends D38 {}
interface D39 extends L38, R38 {}
interface L39 extends D39 {}
interface R39 extends D39 {
    int FAR = Integer.parseInt("39");
    void right();
}
interface D40 extends L39, R39 {}
interface Unrelated {}

class DiamondTop implements D40 {
    public void right() {
        System.out.println("right " + DiamondTop.FAR);
    }
}

public class Diamonds {
    public static void main(String[] args) throws Exception {
        // Loaded from the bottom up, each load stays shallow.
        for (int i = 0; i <= 40; i++) {
            Class.forName("D" + i);
            if (i < 40) {
                Class.forName("L" + i);
                Class.forName("R" + i);
            }
        }
        Object o = Class.forName("DiamondTop").newInstance();
        System.out.println((o instanceof D0) + " " + (o instanceof Unrelated));
        ((D40) o).right();
    }
}
