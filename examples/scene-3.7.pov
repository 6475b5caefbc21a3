#version 3.7;
// Example scene for zem_rd
// Global Section
global_settings 
{
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
assumed_gamma 2.200000 
max_trace_level 5 
// not in POV-Ray 3.7: max_intersections 64 
adc_bailout 0.003922 
ambient_light color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
radiosity 
{
brightness 0.300000 
count 35 
// not in POV-Ray 3.7: distance_maximum 0.000000 
error_bound 0.400000 
gray_threshold 0.500000 
low_error_factor 0.800000 
minimum_reuse 0.015000 
nearest_count 5 
recursion_limit 1 
}
}
// Environment Section
background 
{
// Sky
color rgbft <0.400, 0.600, 0.900, 0.000, 0.000>
}
// Camera Section
camera 
{
// Main camera
perspective 
location <0.000000, 2.000000, -6.000000> 
look_at <0.000000, 1.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.333333, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
angle 60.000000 
}
// Material Section
#declare Red = 
pigment 
{
color rgbft <0.800, 0.100, 0.100, 0.000, 0.000>
}
#declare Tiles = 
pigment 
{
checker 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>,
color rgbft <0.100, 0.100, 0.100, 0.000, 0.000>
frequency 2.000000 
}
#declare Shiny = 
finish 
{
ambient color rgbft <0.100, 0.100, 0.100, 0.000, 0.000>
brilliance 1.000000 
diffuse 0.600000 
reflection color rgbft <0.000, 0.000, 0.000, 0.000, 0.000>
// no effect in this scene: refraction 0.000000 
// no effect in this scene: ior 1.000000 
phong 0.900000 
phong_size 60.000000 
specular 0.000000 
roughness 0.050000 
metallic 0.000000 
// no effect in this scene: caustics 0.000000 
crand 0.000000 
irid 
{
0.000000 
thickness 0.000000 
turbulence <0.000000, 0.000000, 0.000000> 
}
// not in POV-Ray 3.7: fade_distance 0.000000 
// not in POV-Ray 3.7: fade_power 0.000000 
}
#declare Lacquer = 
texture 
{
pigment 
{
Red 
}
finish 
{
Shiny 
}
}
#declare Floor = 
texture 
{
pigment 
{
Tiles 
}
}
// Object Section
light_source 
{
// Sun
<5.000000, 10.000000, -5.000000> 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
fade_distance 0.000000 
fade_power 0.000000 
media_attenuation 0.000000 
media_interaction 1.000000 
adaptive 0 
}
plane 
{
// Ground
<0.000000, 1.000000, 0.000000> ,0.000000 
texture 
{
Floor 
}
}
sphere 
{
// Ball
<0.000000, 1.000000, 0.000000> ,1.000000 
texture 
{
Lacquer 
}
}
union 
{
// Post
cylinder 
{
// Shaft
<0.000000, 0.000000, 0.000000> ,<0.000000, 1.500000, 0.000000> ,0.150000 
}
cone 
{
// Tip
<0.000000, 1.500000, 0.000000> ,0.150000 ,<0.000000, 2.000000, 0.000000> ,0.000000 
}
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 -2.500000,0.000000,1.000000>
texture 
{
Lacquer 
}
}
torus 
{
// Ring
0.800000 ,0.200000 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,-1.000000,0.000000,
	 2.000000,0.800000,0.500000>
texture 
{
Lacquer 
}
}
box 
{
// Crate
<-0.500000, 0.000000, -0.500000> ,<0.500000, 1.000000, 0.500000> 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 2.500000,0.000000,2.000000>
texture 
{
Floor 
}
}
