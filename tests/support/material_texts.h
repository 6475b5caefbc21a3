// Material chunks that several tests hold, as descriptions, and the scene
// text each gives: written once, so that the tests of the material section,
// the finish and the patterns read the same expectation.
#pragma once

#include <string>

namespace zem_test {

// A finish of the usual record, its ambient a grey of `ambient`, its
// diffuse `diffuse`, the rest the defaults of the modeller (phong size 40,
// roughness 0.05, no reflection, irid or fading).
inline std::string finish_chunk(const std::string& name, const std::string& ambient, const std::string& diffuse) {
    return "chunk SIMPLEFINISH { string \"" + name + "\" colour " + ambient + " " + ambient + " " + ambient +
           " 0 0 double 1 double " + diffuse +
           " colour 0 0 0 0 0 double 0 double 1 double 0 double 40 double 0 double 0.05 double 0 double 0 double 0"
           " double 0 double 0 dvector 0 0 0 double 0 double 0";
}

// Its text, from the declaration's head on; the two numbers as the scene
// text writes them ("0.100", "0.600000").
inline std::string finish_text(const std::string& name, const std::string& ambient, const std::string& diffuse) {
    return "#declare " + name + " = \nfinish \n{\nambient color rgbft <" + ambient + ", " + ambient + ", " + ambient +
           ", 0.000, 0.000>\nbrilliance 1.000000 \ndiffuse " + diffuse +
           " \nreflection color rgbft <0.000, 0.000, 0.000, 0.000, 0.000>\nrefraction 0.000000 \nior 1.000000 \n"
           "phong 0.000000 \nphong_size 40.000000 \nspecular 0.000000 \nroughness 0.050000 \nmetallic 0.000000 \n"
           "caustics 0.000000 \ncrand 0.000000 \nirid \n{\n0.000000 \nthickness 0.000000 \n"
           "turbulence <0.000000, 0.000000, 0.000000> \n}\nfade_distance 0.000000 \nfade_power 0.000000 \n}\n";
}

// Pattern modifiers of a frequency, a ramp wave and a classic turbulence
// warp, and their lines.
inline constexpr const char* turbulence_modifiers = R"(chunk 105 { double 2 }
        chunk WAVE_TYPE { word 207 }
        chunk CLASSIC_TURB_WARP { dvector 0.5 0.5 0.5 word 6 double 0.5 double 2 })";
inline constexpr const char* turbulence_modifiers_text = R"(frequency 2.000000 
ramp_wave 
warp 
{
turbulence <0.500000, 0.500000, 0.500000> 
octaves 6 
omega 0.500000 
lambda 2.000000 
}
)";

}  // namespace zem_test
