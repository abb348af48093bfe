"""The network-share tests of test_network_shares.py over SMB: Samba's smbd
on loopback, its share mounted twice through smbnetfs."""
import unittest

from harness import DoorTest, main
from test_network_shares import SharesTests, SmbServer, missing_smb


@unittest.skipIf(missing_smb(), missing_smb())
class Smb(SharesTests, DoorTest):
    make_server = staticmethod(SmbServer)


if __name__ == "__main__":
    main()
