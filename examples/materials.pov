// Materials example for zem_rd
// Environment Section
background 
{
// Night
color rgbft <0.050, 0.050, 0.100, 0.000, 0.000>
}
#declare Sky_Blend = 
pigment 
{
gradient <0.000000, 1.000000, 0.000000> 
color_map 
{
[ 0.000000 color rgbft <0.900, 0.900, 1.000, 0.000, 0.000>] 
[ 1.000000 color rgbft <0.200, 0.300, 0.800, 0.000, 0.000>] 
}
}
sky_sphere 
{
// Dome
pigment 
{
Sky_Blend 
}
}
// Camera Section
camera 
{
// Overview
perspective 
location <0.000000, 3.000000, -8.000000> 
look_at <0.000000, 0.800000, 0.000000> 
sky <0.000000, 1.000000, 0.000000> 
up <0.000000, 1.000000, 0.000000> 
direction <0.000000, 0.000000, 1.000000> 
right <1.333333, 0.000000, 0.000000> 
confidence 0.900000 
variance 0.008000 
aperture 0.000000 
angle 50.000000 
}
// Material Section
#declare Ivory = 
pigment 
{
color rgbft <1.000, 1.000, 0.900, 0.000, 0.000>
}
#declare Slate = 
pigment 
{
color rgbft <0.200, 0.220, 0.250, 0.000, 0.000>
}
#declare Gold = 
pigment 
{
color rgbft <1.000, 0.750, 0.200, 0.000, 0.000>
}
#declare Glaze = 
pigment 
{
color rgbft <0.300, 0.600, 1.000, 0.000, 0.600>
}
#declare Board = 
pigment 
{
checker 
pigment 
{
Ivory 
}
pigment 
{
Slate 
}
frequency 0.500000 
}
#declare Bricks = 
pigment 
{
brick 
color rgbft <0.850, 0.850, 0.800, 0.000, 0.000>,
color rgbft <0.600, 0.200, 0.100, 0.000, 0.000>
brick_size <0.500000, 0.250000, 0.250000> 
mortar 0.030000 
}
#declare Honeycomb = 
pigment 
{
hexagon 
color rgbft <1.000, 0.800, 0.200, 0.000, 0.000>,
color rgbft <0.900, 0.600, 0.100, 0.000, 0.000>,
color rgbft <0.600, 0.300, 0.000, 0.000, 0.000>
frequency 4.000000 
}
#declare Veined = 
pigment 
{
marble 
color_map 
{
[ 0.000000 color rgbft <0.900, 0.900, 0.950, 0.000, 0.000>] 
[ 0.700000 color rgbft <0.500, 0.550, 0.700, 0.000, 0.000>] 
[ 1.000000 color rgbft <0.100, 0.100, 0.300, 0.000, 0.000>] 
}
warp 
{
turbulence <0.800000, 0.800000, 0.800000> 
octaves 6 
omega 0.500000 
lambda 2.000000 
}
}
#declare Grain = 
pigment 
{
wood 
pigment_map 
{
[ 0.000000 Gold 
] 
[ 1.000000 Slate 
] 
}
frequency 3.000000 
}
#declare Dimples = 
normal 
{
dents 
bump_size 0.500000 
}
#declare Rings = 
normal 
{
ripples 
bump_size 0.400000 
frequency 5.000000 
}
#declare Crumpled = 
normal 
{
wrinkles 
slope_map 
{
[ 0.000000 <0.000000, 1.000000> ] 
[ 1.000000 <1.000000, 0.000000> ] 
}
bump_size 0.600000 
}
#declare Marble_Ball = 
texture 
{
pigment 
{
Veined 
}
normal 
{
Dimples 
}
}
#declare Brick_Wall = 
texture 
{
pigment 
{
Bricks 
}
}
#declare Comb = 
texture 
{
pigment 
{
Honeycomb 
}
normal 
{
Crumpled 
}
}
#declare Woodwork = 
texture 
{
pigment 
{
Grain 
}
}
#declare Glazed_Gold = 
texture 
{
pigment 
{
Gold 
}
}
texture 
{
pigment 
{
Glaze 
}
normal 
{
Rings 
}
}
#declare Floor_Tiles = 
texture 
{
pigment 
{
Board 
}
}
#declare Patchwork = 
texture 
{
checker 
texture 
{
Comb 
}
texture 
{
Woodwork 
}
frequency 2.000000 
}
#declare Spotted_Stone = 
texture 
{
leopard 
texture_map 
{
[ 0.000000 Marble_Ball ] 
[ 1.000000 Brick_Wall ] 
}
frequency 6.000000 
}
// Object Section
light_source 
{
// Key light
<-6.000000, 10.000000, -8.000000> 
color rgbft <1.000, 0.950, 0.850, 0.000, 0.000>
fade_distance 0.000000 
fade_power 0.000000 
atmospheric_attenuation 0.000000 
atmosphere 1.000000 
adaptive 0 
}
light_source 
{
// Fill light
<7.000000, 4.000000, -6.000000> 
color rgbft <0.350, 0.400, 0.500, 0.000, 0.000>
fade_distance 0.000000 
fade_power 0.000000 
atmospheric_attenuation 0.000000 
atmosphere 1.000000 
adaptive 0 
}
plane 
{
// Floor
<0.000000, 1.000000, 0.000000> ,0.000000 
texture 
{
Floor_Tiles 
}
}
sphere 
{
// Marble
<-2.200000, 1.000000, 0.000000> ,1.000000 
texture 
{
Marble_Ball 
}
}
box 
{
// Wall
<-1.000000, 0.000000, -0.250000> ,<1.000000, 1.500000, 0.250000> 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,0.000000,2.500000>
texture 
{
Brick_Wall 
}
}
cylinder 
{
// Column
<0.000000, 0.000000, 0.000000> ,<0.000000, 2.000000, 0.000000> ,0.500000 
texture 
{
Patchwork 
}
}
torus 
{
// Ring
0.700000 ,0.250000 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 0.000000,-1.000000,0.000000,
	 2.300000,1.000000,0.000000>
texture 
{
Glazed_Gold 
}
}
superellipsoid 
{
// Cushion
< 0.300000 ,0.300000 >
matrix 
	<0.600000,0.000000,0.000000,
	 0.000000,0.400000,0.000000,
	 0.000000,0.000000,0.600000,
	 1.200000,0.400000,-1.800000>
texture 
{
Spotted_Stone 
}
}
cone 
{
// Spire
<0.000000, 0.000000, 0.000000> ,0.400000 ,<0.000000, 1.200000, 0.000000> ,0.000000 
matrix 
	<1.000000,0.000000,0.000000,
	 0.000000,1.000000,0.000000,
	 0.000000,0.000000,1.000000,
	 -1.200000,0.000000,-1.800000>
texture 
{
Woodwork 
}
}
