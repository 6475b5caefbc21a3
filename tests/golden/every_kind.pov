// Every kind of chunk
// Global Section
global_settings 
{
irid_wavelength color rgbft <0.250, 0.180, 0.140, 0.000, 0.000>
assumed_gamma 2.200000 
max_trace_level 5 
max_intersections 64 
adc_bailout 0.003922 
number_of_waves 10 
ambient_light color rgbft <0.200, 0.200, 0.200, 0.000, 0.000>
hf_gray_16 
radiosity 
{
brightness 0.300000 
count 35 
distance_maximum 0.000000 
error_bound 0.400000 
gray_threshold 0.500000 
low_error_factor 0.800000 
minimum_reuse 0.015000 
nearest_count 5 
recursion_limit 1 
}
}
// Environment Section
#declare Clouds = 
pigment 
{
spotted 
color_map 
{
[ 0.000000 color rgbft <0.300, 0.500, 0.900, 0.000, 0.000>] 
[ 0.800000 color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>] 
}
warp 
{
turbulence <0.600000, 0.600000, 0.600000> 
octaves 6 
omega 0.500000 
lambda 2.000000 
}
}
#declare Night = 
pigment 
{
color rgbft <0.020, 0.020, 0.080, 0.000, 0.000>
}
background 
{
// Sky
color rgbft <0.400, 0.600, 0.900, 0.000, 0.000>
}
sky_sphere 
{
// Dome
pigment 
{
Night 
}
pigment 
{
Clouds 
matrix 
	<0.200000,0.000000,0.000000,
	 0.000000,0.200000,0.000000,
	 0.000000,0.000000,0.200000,
	 0.000000,0.000000,0.000000>
}
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,0.866025,0.500000,
	 0.000000,-0.500000,0.866025,
	 0.000000,0.000000,0.000000>
}
fog 
{
// Ground mist
color rgbft <0.800, 0.800, 0.850, 0.100, 0.000>
distance 12.000000 
fog_type 2 
fog_alt 1.500000 
fog_offset 0.250000 
turb_depth 0.300000 
turbulence <0.200000, 0.200000, 0.200000> 
octaves 6 
omega 0.500000 
lambda 2.000000 
up <0.000000, 1.000000, 0.000000> 
}
atmosphere 
{
// Haze
type 1 
distance 40.000000 
samples 10 
scattering 0.300000 
aa_level 3 
aa_threshold 0.300000 
jitter 0.100000 
eccentricity 0.250000 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>
}
rainbow 
{
// Bow
direction <0.200000, 0.000000, 1.000000> 
angle 42.000000 
distance 1000.000000 
jitter 0.010000 
width 0.500000 
up <0.000000, 1.000000, 0.000000> 
falloff_angle 10.000000 
arc_angle 180.000000 
color_map 
{
[ 0.000000 color rgbft <1.000, 0.000, 0.000, 0.000, 0.500>] 
[ 1.000000 color rgbft <0.000, 0.000, 1.000, 0.000, 0.500>] 
}
}
// Camera Section
#declare Heat = 
normal 
{
ripples 
bump_size 0.050000 
}
camera 
{
// Main
perspective 
location <0.000000, 2.000000, -6.000000> 
look_at <0.000000, 1.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.333333, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.200000 
blur_samples 20 
angle 60.000000 
focal_point <0.000000, 1.000000, 0.000000> 
normal 
{
Heat 
matrix 
	<0.500000,0.000000,0.000000,
	 0.000000,0.500000,0.000000,
	 0.000000,0.000000,0.500000,
	 0.000000,0.000000,0.000000>
}
}
camera 
{
// Plan
orthographic 
location <0.000000, 10.000000, 0.000000> 
look_at <0.000000, 0.000000, 0.000000> 
sky <0.000000, 0.000000, 1.000000> 
up <0.000000, 0.000000, 8.000000> 
direction <0.000000, -1.000000, 0.000000> 
right <8.000000, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
}
camera 
{
// Bug eye
fisheye 
location <0.000000, 1.000000, -1.000000> 
look_at <0.000000, 1.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.000000, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
angle 180.000000 
}
camera 
{
// Wide
ultra_wide_angle 
location <0.000000, 1.500000, -4.000000> 
look_at <0.000000, 1.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.333333, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
angle 120.000000 
}
camera 
{
// Dome show
omnimax 
location <0.000000, 1.000000, 0.000000> 
look_at <0.000000, 1.000000, 1.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.000000, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
}
camera 
{
// Strip
panoramic 
location <0.000000, 1.000000, 0.000000> 
look_at <0.000000, 1.000000, 1.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <4.000000, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
}
camera 
{
// Tube
cylinder 1 
location <0.000000, 1.000000, -5.000000> 
look_at <0.000000, 1.000000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.333333, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
angle 90.000000 
}
// Material Section
#declare Red = 
pigment 
{
color rgbft <0.800, 0.100, 0.100, 0.000, 0.000>
}
#declare White = 
pigment 
{
color rgbft <0.950, 0.950, 0.900, 0.000, 0.000>
}
#declare Black = 
pigment 
{
color rgbft <0.050, 0.050, 0.050, 0.000, 0.000>
}
#declare Clear = 
pigment 
{
color rgbft <1.000, 1.000, 1.000, 0.000, 1.000>
}
#declare Tiles = 
pigment 
{
checker 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>,
color rgbft <0.100, 0.100, 0.100, 0.000, 0.000>
warp 
{
repeat <2.000000, 0.000000, 0.000000> 
offset <0.000000, 0.500000, 0.000000> 
flip <1.000000, 0.000000, 0.000000> 
}
}
#declare Board = 
pigment 
{
checker 
pigment 
{
Red 
}
pigment 
{
White 
}
}
#declare Bricks = 
pigment 
{
brick 
color rgbft <0.900, 0.900, 0.850, 0.000, 0.000>,
color rgbft <0.600, 0.200, 0.100, 0.000, 0.000>
brick_size <0.750000, 0.500000, 0.500000> 
mortar 0.050000 
}
#declare Masonry = 
pigment 
{
brick 
pigment 
{
White 
}
pigment 
{
Red 
}
brick_size <1.000000, 0.500000, 0.500000> 
mortar 0.080000 
}
#declare Honeycomb = 
pigment 
{
hexagon 
color rgbft <1.000, 0.800, 0.100, 0.000, 0.000>,
color rgbft <0.900, 0.600, 0.000, 0.000, 0.000>,
color rgbft <0.600, 0.400, 0.000, 0.000, 0.000>
}
#declare Cells = 
pigment 
{
hexagon 
pigment 
{
Red 
}
pigment 
{
White 
}
pigment 
{
Black 
}
}
#declare Photo = 
pigment 
{
image_map 
{
gif "photo.gif"
once 
interpolate 2 
map_type 0 
}
}
#declare Veined = 
pigment 
{
marble 
color_map 
{
[ 0.000000 color rgbft <0.900, 0.900, 0.900, 0.000, 0.000>] 
[ 1.000000 color rgbft <0.300, 0.300, 0.350, 0.000, 0.000>] 
}
warp 
{
turbulence <0.800000, 0.800000, 0.800000> 
octaves 6 
omega 0.500000 
lambda 2.000000 
}
}
#declare Patches = 
pigment 
{
bozo 
pigment_map 
{
[ 0.000000 Red 
] 
[ 1.000000 White 
matrix 
	<2.000000,0.000000,0.000000,
	 0.000000,2.000000,0.000000,
	 0.000000,0.000000,2.000000,
	 0.000000,0.000000,0.000000>
] 
}
}
#declare Fade = 
pigment 
{
gradient <0.000000, 1.000000, 0.000000> 
frequency 2.000000 
phase 0.250000 
ramp_wave 
}
#declare Swirl = 
pigment 
{
spiral1 3.000000 
warp 
{
black_hole 
<0.000000, 0.000000, 0.000000> ,1.000000 
strength 2.000000 
falloff 1.500000 
inverse 
type 0 
repeat <2.000000, 2.000000, 2.000000> 
turbulence <0.100000, 0.100000, 0.100000> 
}
}
#declare Banded = 
pigment 
{
agate 
agate_turb 0.500000 
}
#declare Stone = 
pigment 
{
granite 
}
#declare Spots = 
pigment 
{
leopard 
}
#declare Layers = 
pigment 
{
onion 
}
#declare Spokes = 
pigment 
{
radial 
}
#declare Arms = 
pigment 
{
spiral2 5.000000 
}
#declare Rings = 
pigment 
{
wood 
}
#declare Bumpy = 
normal 
{
bumps 
bump_size 0.400000 
}
#declare Dented = 
normal 
{
dents 
bump_size 0.600000 
}
#declare Crumpled = 
normal 
{
wrinkles 
bump_size 0.300000 
}
#declare Water = 
normal 
{
waves 
bump_size 0.200000 
frequency 5.000000 
phase 0.500000 
sine_wave 
}
#declare Lumps1 = 
normal 
{
bumpy1 
bump_size 0.500000 
}
#declare Lumps2 = 
normal 
{
bumpy2 
bump_size 0.500000 
}
#declare Lumps3 = 
normal 
{
bumpy3 
bump_size 0.500000 
}
#declare Custom1 = 
normal 
{
pattern1 
bump_size 0.500000 
}
#declare Custom2 = 
normal 
{
pattern2 
bump_size 0.500000 
}
#declare Custom3 = 
normal 
{
pattern3 
bump_size 0.500000 
}
#declare Tread = 
normal 
{
checker 
normal 
{
Bumpy 
}
normal 
{
Dented 
}
bump_size 0.500000 
}
#declare Wall = 
normal 
{
brick 
normal 
{
Crumpled 
}
normal 
{
Bumpy 
}
brick_size <0.750000, 0.500000, 0.500000> 
mortar 0.050000 
bump_size 0.500000 
}
#declare Scales = 
normal 
{
hexagon 
normal 
{
Bumpy 
}
normal 
{
Dented 
}
normal 
{
Crumpled 
matrix 
	<0.500000,0.000000,0.000000,
	 0.000000,0.500000,0.000000,
	 0.000000,0.000000,0.500000,
	 0.000000,0.000000,0.000000>
}
bump_size 0.800000 
}
#declare Emboss = 
normal 
{
image_map 
{
png "bump.png"
interpolate 1 
map_type 0 
}
bump_size 1.000000 
}
#declare Blend = 
normal 
{
average 
normal_map 
{
[ 0.000000 Bumpy 
] 
[ 1.000000 Water 
] 
}
bump_size 1.000000 
}
#declare Quilt = 
normal 
{
quilted 
control0 0.250000 
control1 0.750000 
slope_map 
{
[ 0.000000 <0.000000, 1.000000> ] 
[ 1.000000 <1.000000, 0.000000> ] 
}
bump_size 0.600000 
}
#declare Shiny = 
finish 
{
ambient color rgbft <0.100, 0.100, 0.100, 0.000, 0.000>
brilliance 1.000000 
diffuse 0.700000 
reflection color rgbft <0.050, 0.050, 0.050, 0.000, 0.000>
refraction 0.000000 
ior 1.000000 
phong 0.900000 
phong_size 60.000000 
specular 0.200000 
roughness 0.050000 
metallic 0.000000 
caustics 0.000000 
crand 0.000000 
irid 
{
0.300000 
thickness 0.400000 
turbulence <0.100000, 0.100000, 0.100000> 
}
fade_distance 0.000000 
fade_power 2.000000 
}
#declare Flame = 
halo 
{
emitting 

spherical_mapping 
samples 10.000000 
aa_level 0 
aa_threshold 0.300000 
jitter 0.000000 
dust_type 1 
max_value 1.000000 
exponent 1.000000 
eccentricity 0.000000 
color_map 
{
[ 0.000000 color rgbft <1.000, 0.900, 0.200, 0.000, 0.200>] 
[ 1.000000 color rgbft <1.000, 0.200, 0.000, 0.000, 1.000>] 
}
frequency 1.000000 
phase 0.000000 
}
#declare Smoke = 
halo 
{
dust 
linear 
box_mapping 
samples 20.000000 
aa_level 2 
aa_threshold 0.200000 
jitter 0.100000 
dust_type 1 
max_value 0.500000 
exponent 2.000000 
eccentricity 0.300000 
turbulence <0.500000, 0.500000, 0.500000> 
octaves 4 
omega 0.600000 
lambda 2.000000 
frequency 2.000000 
phase 0.100000 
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
#declare Rough = 
texture 
{
pigment 
{
Veined 
matrix 
	<0.500000,0.000000,0.000000,
	 0.000000,0.500000,0.000000,
	 0.000000,0.000000,0.500000,
	 0.000000,0.000000,0.000000>
}
normal 
{
Bumpy 
}
finish 
{
Shiny 
}
}
#declare Plaster = 
texture 
{
pigment 
{
White 
}
normal 
{
Dented 
}
}
#declare Glowing = 
texture 
{
pigment 
{
Clear 
}
halo 
{
Flame 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,2.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,0.000000,0.000000>
}
}
#declare Weathered = 
texture 
{
pigment 
{
Bricks 
}
}
texture 
{
pigment 
{
Patches 
}
normal 
{
Crumpled 
}
}
#declare Mapped = 
texture 
{
material_map 
{
tga "map.tga"
once 
interpolate 2 
map_type 0 
texture 
{
Lacquer 
}
texture 
{
Plaster 
}
}
}
#declare Chess = 
texture 
{
checker 
texture 
{
Lacquer 
}
texture 
{
Plaster 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.500000,0.000000,0.000000>
}
frequency 2.000000 
}
#declare Brickwork = 
texture 
{
brick 
brick_size <0.750000, 0.500000, 0.500000> 
mortar 0.050000 
texture 
{
Plaster 
}
texture 
{
Rough 
}
phase 0.100000 
}
#declare Hexes = 
texture 
{
hexagon 
texture 
{
Lacquer 
}
texture 
{
Plaster 
}
texture 
{
Rough 
}
warp 
{
turbulence <0.100000, 0.100000, 0.100000> 
octaves 3 
omega 0.500000 
lambda 2.000000 
}
}
#declare Cracked = 
texture 
{
crackle 
texture_map 
{
[ 0.000000 Plaster ] 
[ 0.500000 Rough ] 
}
frequency 3.000000 
}
// Object Section
light_source 
{
// Sun
<100.000000, 200.000000, -150.000000> 
color rgbft <1.000, 1.000, 0.950, 0.000, 0.000>
area_light 
<5.000000, 0.000000, 0.000000> ,
<0.000000, 0.000000, 5.000000> ,
3 ,
3 
fade_distance 0.000000 
fade_power 0.000000 
atmospheric_attenuation 0.000000 
atmosphere 1.000000 
adaptive 1 
jitter 
}
light_source 
{
// Spot
<0.000000, 5.000000, -3.000000> 
color rgbft <1.000, 0.900, 0.800, 0.000, 0.000>
spotlight
point_at <0.000000, 0.000000, 0.000000> 
tightness 10.000000 
radius 15.000000 
falloff 20.000000 
fade_distance 10.000000 
fade_power 2.000000 
atmospheric_attenuation 1.000000 
atmosphere 1.000000 
adaptive 0 
track 
}
light_source 
{
// Fill
<-5.000000, 3.000000, -5.000000> 
color rgbft <0.300, 0.300, 0.350, 0.000, 0.000>
shadowless
fade_distance 0.000000 
fade_power 0.000000 
atmospheric_attenuation 0.000000 
atmosphere 1.000000 
adaptive 0 
}
light_source 
{
// Beam
<0.000000, 10.000000, 0.000000> 
color rgbft <0.900, 0.900, 1.000, 0.000, 0.000>
cylinder
point_at <0.000000, 0.000000, 0.000000> 
tightness 5.000000 
radius 1.000000 
falloff 1.500000 
fade_distance 0.000000 
fade_power 0.000000 
atmospheric_attenuation 0.000000 
atmosphere 1.000000 
adaptive 0 
}
light_source 
{
// Bulb
<2.000000, 3.000000, 1.000000> 
color rgbft <1.000, 0.800, 0.500, 0.000, 0.000>
fade_distance 2.000000 
fade_power 2.000000 
atmospheric_attenuation 0.000000 
atmosphere 1.000000 
adaptive 0 
looks_like 
{
sphere 
{
// Glass
<0.000000, 0.000000, 0.000000> ,0.200000 
texture 
{
Glowing 
}
}
}
}
plane 
{
// Floor
<0.000000, 1.000000, 0.000000> ,0.000000 
texture 
{
Chess 
}
}
sphere 
{
// Dome
<0.000000, 0.000000, 0.000000> ,1.000000 
clipped_by 
{
plane 
{
// Cut
<0.000000, -1.000000, 0.000000> ,0.000000 
}
}
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 -2.000000,0.000000,2.000000>
texture 
{
Lacquer 
matrix 
	<0.500000,0.000000,0.000000,
	 0.000000,0.500000,0.000000,
	 0.000000,0.000000,0.500000,
	 0.000000,0.000000,0.000000>
}
hollow 
}
box 
{
// Crate
<-0.500000, 0.000000, -0.500000> ,<0.500000, 1.000000, 0.500000> 
matrix 
	<0.866025,0.000000,-0.500000,
	 0.000000,1.000000,0.000000,
	 0.500000,0.000000,0.866025,
	 2.500000,0.000000,2.000000>
texture 
{
Brickwork 
}
}
cone 
{
// Funnel
<0.000000, 0.000000, 0.000000> ,0.500000 ,<0.000000, 1.000000, 0.000000> ,0.100000 
open 
}
cylinder 
{
// Pipe
<0.000000, 0.000000, 0.000000> ,<0.000000, 2.000000, 0.000000> ,0.100000 
no_shadow 
open 
}
disc 
{
// Coaster
<0.000000, 0.010000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,0.500000 ,0.100000 
}
poly 
{
// Orb
2 ,
<1.000000 ,0.000000 ,0.000000 ,0.000000 ,
1.000000 ,0.000000 ,0.000000 ,1.000000 ,
0.000000 ,-1.000000 >
sturm 
}
quadric 
{
// Bowl
<1.000000, 0.000000, 1.000000> ,<0.000000, 0.000000, 0.000000> ,<0.000000, -1.000000, 0.000000> ,0.000000 
bounded_by 
{
box 
{
// Bowl bounds
<-1.000000, 0.000000, -1.000000> ,<1.000000, 1.000000, 1.000000> 
}
}
texture 
{
Mapped 
}
}
superellipsoid 
{
// Cushion
< 0.250000 ,0.500000 >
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
Hexes 
}
}
triangle 
{
// Shard
<0.000000, 0.000000, 0.000000> ,<1.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.500000> 
}
smooth_triangle 
{
// Petal
<0.000000, 0.000000, 0.000000> ,<0.000000, 0.000000, -1.000000> ,<1.000000, 0.000000, 0.000000> ,<0.200000, 0.000000, -1.000000> ,<0.500000, 1.000000, 0.000000> ,<0.000000, 0.200000, -1.000000> 
inverse 
}
blob 
{
// Goo
threshold 0.600000 
sphere 
{
// Drop
<0.000000, 1.000000, 0.000000> ,0.800000 ,strength 1.000000 

texture 
{
Lacquer 
}
}
cylinder 
{
// Stem
<0.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,0.300000 ,strength 1.000000 

}
hierarchy 
sturm 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 -3.000000,0.000000,0.000000>
texture 
{
Rough 
}
}
mesh 
{
// Tent
triangle 
{
// Left
<-1.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> 
}
triangle 
{
// Right
<1.000000, 0.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> 
}
smooth_triangle 
{
// Ridge
<-1.000000, 0.000000, 0.000000> ,<-0.700000, 0.700000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,<0.000000, 1.000000, 0.000000> ,<1.000000, 0.000000, 0.000000> ,<0.700000, 0.700000, 0.000000> 
no_shadow 
}
texture 
{
Plaster 
}
hierarchy 
}
lathe 
{
// Vase
cubic_spline 
5 ,
<0.000000, 0.000000> ,<0.500000, 0.000000> ,
<0.600000, 0.800000> ,<0.300000, 1.500000> ,
<0.400000, 2.000000> 
texture 
{
Weathered 
}
}
sor 
{
// Goblet
4 ,
<0.000000, 0.000000> ,<0.400000, 0.100000> ,
<0.100000, 1.000000> ,<0.500000, 1.600000> 

open 
}
prism 
{
// Ingot
quadratic_spline 
conic_sweep 
0.000000 ,1.000000 ,
5 ,
<-1.000000, -1.000000> ,<1.000000, -1.000000> ,
<1.000000, 1.000000> ,<-1.000000, 1.000000> ,
<-1.000000, -1.000000> 
}
polygon 
{
// Sign
4 ,
<0.000000, 0.000000> ,<2.000000, 0.000000> ,
<2.000000, 1.000000> ,<0.000000, 1.000000> 

texture 
{
Cracked 
}
}
bicubic_patch 
{
// Hill
type 1 
flatness 0.010000 
u_steps 4 
v_steps 4 
<0.000000, 0.000000, 0.000000> ,<1.000000, 0.000000, 0.000000> ,<2.000000, 0.000000, 0.000000> ,<3.000000, 0.000000, 0.000000> ,
<0.000000, 0.000000, 1.000000> ,<1.000000, 1.000000, 1.000000> ,<2.000000, 1.000000, 1.000000> ,<3.000000, 0.000000, 1.000000> ,
<0.000000, 0.000000, 2.000000> ,<1.000000, 1.000000, 2.000000> ,<2.000000, 1.000000, 2.000000> ,<3.000000, 0.000000, 2.000000> ,
<0.000000, 0.000000, 3.000000> ,<1.000000, 0.000000, 3.000000> ,<2.000000, 0.000000, 3.000000> ,<3.000000, 0.000000, 3.000000> 

}
height_field 
{
// Terrain
png "terrain.png"
water_level 0.100000 
matrix 
	<10.000000,0.000000,0.000000,
	 0.000000,2.000000,0.000000,
	 0.000000,0.000000,10.000000,
	 -5.000000,0.000000,-5.000000>
smooth 
}
julia_fractal 
{
// Julia
<-0.083000,0.000000,-0.830000,-0.025000>
hypercomplex 
pwr (3.000000 ,0.000000 )
max_iteration 8 
precision 15.000000 
slice <0.000000,0.000000,0.000000,1.000000>,0.000000 
}
text 
{
// Title
ttf "timrom.ttf",
"ZEM",
0.250000 ,
<0.000000, 0.000000, 0.000000> 
texture 
{
Lacquer 
}
}
difference 
{
// Carved
intersection 
{
// Core
union 
{
// Lumps
sphere 
{
// Lump 1
<-0.300000, 0.000000, 0.000000> ,0.500000 
}
sphere 
{
// Lump 2
<0.300000, 0.000000, 0.000000> ,0.500000 
}
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,0.500000,0.000000>
}
box 
{
// Limit
<-1.000000, 0.000000, -1.000000> ,<1.000000, 1.000000, 1.000000> 
}
}
merge 
{
// Cutters
cylinder 
{
// Bore x
<-2.000000, 0.500000, 0.000000> ,<2.000000, 0.500000, 0.000000> ,0.200000 
}
cylinder 
{
// Bore z
<0.000000, 0.500000, -2.000000> ,<0.000000, 0.500000, 2.000000> ,0.200000 
}
hollow 
}
bounded_by 
{
box 
{
// Carved bounds
<-1.100000, -0.100000, -1.100000> ,<1.100000, 1.100000, 1.100000> 
}
}
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,0.000000,-2.000000>
texture 
{
Rough 
}
hierarchy 
}
